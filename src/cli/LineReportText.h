#pragma once

#include "station/LineReport.h"
#include "station/LineReportFormats.h"

#include <string>

// The line's report for people: per batch, a line for the batch as a whole and one per station.
std::string LineReportText(const LineReport& report);
