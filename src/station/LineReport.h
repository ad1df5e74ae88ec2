#pragma once

#include "station/PgConnection.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// What a line did, for a batch as a whole or for one station of it.
struct LineFigures {
    int done = 0;
    int failed = 0;
    int interrupted = 0;
    int inFlight = 0;  // took a number and has not ended (yet)
    std::optional<std::string> serialFirst;  // the serial range used, hexadecimal
    std::optional<std::string> serialLast;
    int takenNotBurnt = 0;  // numbers taken that no transmitter is known to carry
    double unitsPerHour = 0.0;
    int duplicates = 0;  // numbers that appear more than once: 0, unless the counter was moved back
};

struct StationFigures {
    std::int64_t id = 0;
    std::string host;
    int pid = 0;
    std::string started;  // ISO 8601, UTC
    std::string lastSeen;  // its end, or its last heartbeat
    bool ended = false;
    LineFigures figures;
};

struct BatchFigures {
    std::string name;
    std::string image;
    std::string serialOffset;
    LineFigures figures;
    std::vector<StationFigures> stations;
};

struct LineReport {
    std::vector<BatchFigures> batches;
    std::string error;  // why it could not be read
};

// Every batch (or the one named) with its stations, as the line's tables hold them.
LineReport ReadLineReport(PgConnection& db, const std::optional<std::string>& batch);
