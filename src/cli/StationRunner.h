#pragma once

#include "cli/CliOptions.h"

// `ovov station`: runs the production line until it is stopped (the first SIGINT, SIGTERM or
// SIGHUP takes no new units and lets the running ones finish; a further one is answered as during
// an upgrade). With --simulate the line has three simulated transmitters, plugged in at once.
// Returns the exit status: 0 when every unit ended well, 1 when any did not, 2 for unusable
// input, 4 when another station holds the state file.
int RunStation(const CliOptions& options, bool virtualTime);
