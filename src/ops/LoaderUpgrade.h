#pragma once

class TargetDetector;
class TargetSession;
struct UpgradePlan;

// For a target that runs only its boot ROM: copies the flash loader into SRAM, starts it, finds the
// target again when it comes back as a new device (up to 10 detections of 30 attempts), and runs
// the upgrade sequence in the same job. m_bBusy stays set throughout and is clear on every way out.
// When the target never comes back, the report's failure says so (kTargetGoneAfterLoader) and the
// outcome is NoTarget: nothing was written to the flash.
//
// The operation is bound to the transmitter it started with: its USB port (session.m_strPort) is
// taken at the start, and after the loader starts only that port is looked at again. A session
// that does not know its transmitter's port sends nothing (kPortUnknown). The loader, the plan's
// file of at most kSramSize bytes, is read back from SRAM and compared before it is started.
void UpgradeViaLoader(TargetSession& session, TargetDetector& detector, const UpgradePlan& plan);

inline constexpr const char* kPortUnknown =
    "The transmitter's USB port is not known: reconnect it, so that the upgrade cannot reach another one";
inline constexpr const char* kLoaderCompareFailed = "The flash loader read back from SRAM differs from its file";

inline constexpr const char* kTargetGoneAfterLoader =
    "The transmitter did not come back after the flash loader was started";
