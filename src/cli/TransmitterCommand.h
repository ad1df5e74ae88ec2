#pragma once

#include "cli/CommandTable.h"

// The commands that work on one transmitter (list, info, upgrade, sram, dump, read-id,
// write-id): the device, simulated, replayed or the system's, recorded when asked, and the run
// through CliRunner. Returns the exit status.
int RunTransmitterCommand(const CommandCall& call);
