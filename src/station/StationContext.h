#pragma once

#include "boot/TraceSink.h"
#include "ops/UpgradeRequest.h"
#include "platform/DevicePlatform.h"
#include "session/Clock.h"
#include "session/Outcome.h"
#include "session/SleepInhibitor.h"
#include "station/StationObserver.h"
#include "station/UnitLedger.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

// How a station runs: the front end's choices.
struct StationSetup {
    // What each unit is upgraded with: the request of `ovov upgrade`, without the serial number
    // (each unit takes its own).
    UpgradeRequest upgrade;
    bool assumeYes = false;  // questions answered OK
    std::size_t maxUnits = 0;  // units at once; 0: no limit
    std::string recordPath;  // where detections write the device record
    // A sleep inhibitor for each unit's write window; none when it returns null.
    std::function<std::unique_ptr<SleepInhibitor>()> makeInhibitor;
    // The exit status `ovov upgrade` gives an outcome, for the audit log.
    std::function<int(Outcome)> exitCodeFor;
    // A recording of each unit's session in this folder, named after its port and start; none when
    // empty. Those of units that ended well are removed unless recordAll.
    std::string recordDir;
    bool recordAll = false;
    std::string program;  // the program's version, for the recordings
};

// What the units of a station share. Nothing else passes between them: the ledger locks itself, the platform is asked
// from several threads (each call stands alone), and the observer locks what it draws.
struct StationContext {
    const StationSetup& setup;
    DevicePlatform& platform;
    Clock& clock;
    TraceSink& trace;
    UnitLedger& ledger;
    StationObserver& observer;
};
