#pragma once

#include "station/SerialAllocator.h"
#include "station/StationContext.h"
#include "station/StationObserver.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// What a front end asks of a station of the production line.
struct LineRequest {
    // What each unit is given; the front end fills the upgrade, the answers, the limit, the
    // recordings and the program; the line adds where the device record goes and the inhibitor.
    StationSetup setup;
    std::optional<std::string> serial;  // the next number, when given
    std::string serialOffset = "0";  // where it is burnt
    bool serialOffsetGiven = false;  // the offset overrides the one kept with the counter
    bool serialRewind = false;  // the counter may move back
    std::string statePath;  // empty: the default
    std::string logPath;  // empty: the default
    std::string dbUrl;  // the line's database; empty: the state file and the log
    std::string batch;  // the database's serial sequence
    bool simulate = false;  // a line of simulated transmitters instead of the system's
    std::size_t simulatedUnits = 3;
    bool virtualTime = false;  // the simulated line on virtual time (tests)
    bool trace = false;  // diagnostic lines on standard error
};

// Where the station keeps its numbers and records.
struct LinePlace {
    std::string stateFile;  // on its own: the state file
    std::string database;  // on a line: the database (without its password) and the batch
    std::string batch;
    std::string log;
    std::optional<std::string> nextSerial;
};

// What a front end shows of the line as a whole, beside its units (StationObserver).
class LineEvents {
public:
    virtual ~LineEvents() = default;
    virtual void Waiting(const LinePlace& place) = 0;  // the station waits for units
    virtual void Stopping(std::size_t running) = 0;  // the first signal: no new units
    virtual void Tick() = 0;  // time has passed
    virtual void Warn(std::string_view text) = 0;
    // Why the station could not start, or ended: `outcome` Done, Failed, BadInput or Refused.
    virtual void Fail(std::string_view text, Outcome outcome) = 0;
    virtual void Finish(Outcome outcome) = 0;
    // A further signal inside a unit's write window, confirmed: the process ends at once.
    [[noreturn]] virtual void EndNow(std::string_view lastLine) = 0;
};

// Runs a station until it is stopped (the first SIGINT, SIGTERM or SIGHUP takes no new units and
// lets the running ones finish; a further one is answered as during an upgrade): chooses the
// ledger (the state file and the audit log, or the line's database), records a serial rewind
// before any number is handed out again, watches the system's transmitters or a simulated line,
// and polls until the last unit has ended. Done when every unit ended well; Failed when any did
// not or the station could not go on; BadInput or Refused when it could not start.
Outcome RunLine(const LineRequest& request, StationObserver& observer, LineEvents& events);
