#pragma once

#include "ops/OperationResult.h"

class TargetDetector;
class TargetSession;
struct UpgradePlan;

// The upgrade of a checked plan, from the transmitter's first command to the end: asks whether the
// flash loader runs, then runs the upgrade sequence (UpgradeFirmware) or first starts the loader
// (UpgradeViaLoader). The transmitter not answering ends it as NoTarget with nothing sent beyond
// the questions. On the session's device worker.
OperationResult RunUpgrade(TargetSession& session, TargetDetector& detector, const UpgradePlan& plan);
