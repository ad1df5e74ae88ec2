#pragma once

#include "cli/CliOptions.h"

// `ovov station report --db URL [--batch NAME] [--json | --csv]`: what the line's database holds,
// per batch and per station. Connecting creates the tables when there are none (a role that may
// create them sets up a new database this way). Returns the exit status: 0, or 1 when the database
// cannot be read.
int RunStationReport(const CliOptions& options);
