#pragma once

#include "OperationReport.h"
#include "Outcome.h"

#include <cstdint>
#include <string>

// What the last line of a run says, gathered once the operation has ended.
struct OutcomeFacts {
    std::string command;               // upgrade, dump, write-id, sram
    Outcome outcome = Outcome::None;
    OperationReport::Facts report;
    std::string installedAfter;        // the version read after an upgrade
    std::string lastMessage;           // the last message the run showed
    double seconds = 0.0;              // how long the operation took
    std::string dumpFile;
    std::int64_t dumpSize = 0;
};

// One line that tells how the run ended and never claims more than happened, for example
// "Upgraded TX_Zarn_Can_V1000 -> TX_Zarn_Can_V1010: 181000 bytes written and verified in 3.1 s",
// "Cancelled: nothing was written." or "Failed: Compare Error!!; the code image was written."
// Text from the device is made safe for a terminal.
std::string OutcomeLine(const OutcomeFacts& facts);
