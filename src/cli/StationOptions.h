#pragma once

#include <cstddef>
#include <optional>
#include <string>

// The options only `ovov station` takes, in one place. It takes the upgrade options besides
// (IMAGE, --loader, --no-code, --data, --no-check-id, --id-text, --serial, --serial-offset).
struct StationOptions {
    std::string statePath;  // --state FILE; empty: the default
    std::string logPath;  // --log FILE; empty: the default
    std::size_t maxUnits = 0;  // --max N; 0: no limit
    bool serialOffsetGiven = false;  // --serial-offset was given: it overrides the state file's
    bool serialRewind = false;  // --serial-rewind: --serial may go below the recorded number
    std::string dbUrl;  // --db URL: the line's database; empty: the state file and the log
    // --batch NAME: the serial sequence in that database (a station's default: kDefaultBatch; a
    // report's: every batch)
    std::optional<std::string> batch;
    bool report = false;  // `station report`: what the line's database holds
    bool csv = false;  // --csv: the report as comma-separated values
    std::size_t simulatedUnits = 3;  // --simulate-units N: transmitters of the simulated line
    std::string recordDir;  // --record-dir DIR: a recording of each unit's session there
    bool recordAll = false;  // --record-all: keep those of units that ended well too
};

inline constexpr const char* kDefaultBatch = "default";

// --max, --simulate-units: a whole number of units, at least 1; none when the text is none.
std::optional<std::size_t> UnitCount(const std::string& text);
