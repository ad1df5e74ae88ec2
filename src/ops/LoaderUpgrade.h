#pragma once

class TargetDetector;
class TargetSession;

// For a target that runs only its boot ROM: copies the flash loader into SRAM, starts it, finds the
// target again when it comes back as a new device (up to 10 detections of 30 attempts), and runs
// the upgrade sequence in the same job. m_bBusy stays set throughout and is clear on every way out.
void UpgradeViaLoader(TargetSession& session, TargetDetector& detector);
