#pragma once

#include <cstddef>
#include <string>

// The options only `ovov station` takes, in one place. It takes the upgrade options besides
// (IMAGE, --loader, --no-code, --data, --no-check-id, --id-text, --serial, --serial-offset).
struct StationOptions {
    std::string statePath;           // --state FILE; empty: the default
    std::string logPath;             // --log FILE; empty: the default
    std::size_t maxUnits = 0;        // --max N; 0: no limit
    bool serialOffsetGiven = false;  // --serial-offset was given: it overrides the state file's
    bool serialRewind = false;       // --serial-rewind: --serial may go below the recorded number
};

// --max: a whole number of units, at least 1; false when the text is none.
bool TakeMaxUnits(const std::string& text, StationOptions& options);

// The station's part of `ovov --help`.
const char* StationUsageText();
