#pragma once

class TargetDetector;
class TargetSession;

// For a target that runs only its boot ROM: copies the flash loader into SRAM, starts it, finds the
// target again when it comes back as a new device (up to 10 detections of 30 attempts), and runs
// the upgrade sequence in the same job. m_bBusy stays set throughout and is clear on every way out.
// When the target never comes back, the report's failure says so (kTargetGoneAfterLoader) and the
// outcome is NoTarget: nothing was written to the flash.
void UpgradeViaLoader(TargetSession& session, TargetDetector& detector);

inline constexpr const char* kTargetGoneAfterLoader =
    "The transmitter did not come back after the flash loader was started";
