#pragma once

#include "OperationReport.h"
#include "Outcome.h"

// What an operation hands back when it ends: how it ended and what it has to tell (the report's
// facts: warnings, what it wrote and read back, its failure, the bytes it verified, the firmware
// installed before and after it, the chip, the identity record, the next serial number).
struct OperationResult {
    Outcome outcome = Outcome::None;
    OperationReport::Facts facts;
    // How an upgrade went: not started (the transmitter did not answer), straight to the sequence
    // (the flash loader ran), or through the loader first (the boot ROM ran).
    enum class Route { None, Sequence, ViaLoader };
    Route route = Route::None;
};

class TargetSession;

// The result of the operation that has just ended on the session (its device worker).
OperationResult ResultOf(const TargetSession& session);
