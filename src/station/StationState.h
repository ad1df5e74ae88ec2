#pragma once

#include "station/UnitInFlight.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// What the state file holds:
//   [serial]
//   next=1A2C
//   offset=1000
//   [unit 1A2B]
//   port=/sys/devices/.../usb1/1-2
//   ...
// Every value is one line; the file is read with CIniFile.
struct StationState {
    std::optional<std::uint64_t> next;  // the next number to hand out; above FFFFFFFF: none left
    std::string offset;  // where it is burnt, hexadecimal
    std::vector<UnitInFlight> inFlight;
};

struct StationStateRead {
    StationState state;
    std::string error;  // empty when the file is missing or usable
};

// A missing file gives an empty state. A file that cannot be read, or whose next number is no
// hexadecimal number, is an error: a station never guesses a number.
StationStateRead ReadStationState(const std::string& path);

// Replaces the file as a whole (temporary file, flushed to disk, renamed over it, folder flushed),
// so that it holds either the old state or the new one after a crash or a power loss at any
// moment. 0, or the errno of the step that failed (the old file is then left as it was).
int WriteStationState(const std::string& path, const StationState& state);

// "1A2B": upper-case hexadecimal without prefix or leading zeros, as the serial burn counts.
std::string SerialText(std::uint64_t number);
// Strict: one to nine hexadecimal digits after an optional "0x" and nothing else.
std::optional<std::uint64_t> ParseSerialText(const std::string& text);
