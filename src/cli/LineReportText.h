#pragma once

#include "LineReport.h"

#include <string>

// The line's report for people: per batch, a line for the batch as a whole and one per station.
std::string LineReportText(const LineReport& report);
// As one JSON object: {"batches": [{"batch", "done", ..., "stations": [...]}]}; the field names are
// those of LineReportCsv's first line.
std::string LineReportJson(const LineReport& report);
// One line per batch (station "all") and per station, after a line of column names.
std::string LineReportCsv(const LineReport& report);
