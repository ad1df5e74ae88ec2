#pragma once

#include "station/LineReport.h"

#include <string>

// The line's report for programs, the same wherever it is given (ovov station report, the line's
// page). As one JSON object: {"batches": [{"batch", "done", ..., "stations": [...]}]}; the field
// names are those of LineReportCsv's first line.
std::string LineReportJson(const LineReport& report);
// One line per batch (station "all") and per station, after a line of column names.
std::string LineReportCsv(const LineReport& report);
