#pragma once

#include "sim/SimConfig.h"

#include <optional>
#include <string>
#include <vector>

// One line of the emulator's control channel, taken apart:
//   state | plug | unplug | replug | reset [loader] | faults [KEY=N ...] | save-flash PATH
//   | save-sram PATH | mark TEXT
// Fault keys: fail, fail-sub, unplug-after, short, short-sub, missing, flip-read, flip-offset
// (SimFaults; numbers in C notation, 0x71 say).
struct ControlRequest {
    std::string verb;
    std::vector<std::string> words;  // after the verb
};

ControlRequest ParseControlLine(const std::string& line);
// The faults of a "faults" request; empty with the reason in error when a key or number is wrong.
std::optional<SimFaults> ParseFaults(const std::vector<std::string>& words, std::string& error);
