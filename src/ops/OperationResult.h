#pragma once

#include "ops/ListedTransmitter.h"
#include "session/Clock.h"
#include "session/OperationReport.h"
#include "session/Outcome.h"

#include <optional>
#include <string>
#include <vector>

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
    // How long it took, on the session's clock (virtual time in tests).
    double seconds = 0.0;
    // The texts it showed, so that a front end need not rebuild them: its messages in order, and
    // the step text it ended on ("Complete!", "Cancelled: nothing was written", the failure's own);
    // none when it showed no step.
    std::vector<std::string> messages;
    std::optional<std::string> ending;
    // It asked for the installed version to be read again (an upgrade that changed it), as the
    // dialog's timer does next.
    bool versionCheckDue = false;
    // What `list` found, in the order the system walks its devices.
    std::vector<ListedTransmitter> transmitters;
};

class TargetSession;

// Where an operation began: taken first thing, it notes the time and starts the list of the
// messages its result tells.
struct OperationStart {
    explicit OperationStart(TargetSession& session);
    Clock::TimePoint time;
};

// The result of the operation that has just ended on the session (its device worker), without
// its time and texts.
OperationResult ResultOf(const TargetSession& session);
// The same with the seconds since `start` and the texts shown; `outcome` when the operation ends
// otherwise than its last step said.
OperationResult ResultOf(const TargetSession& session, const OperationStart& start,
                         std::optional<Outcome> outcome = std::nullopt);
