#pragma once

#include "session/OperationReport.h"
#include "session/Outcome.h"

#include <cstdint>
#include <optional>
#include <string>

// What a run did, gathered once its operation has ended: the last line and the result event are
// made of it.
struct OutcomeFacts {
    std::string command;  // the ovov command: upgrade, dump, info, ...
    Outcome outcome = Outcome::None;
    OperationReport::Facts report;
    bool operationRan = false;  // an operation was started (nothing was refused before it)
    std::string image;  // the image programmed, downloaded or named
    std::int64_t imageSize = 0;
    std::string installedAfter;  // the version read after an upgrade
    std::string lastMessage;  // the last message the run showed
    std::string refusal;  // why the input was refused before the device was asked
    double seconds = 0.0;  // how long the operation took
    std::string dumpFile;
    std::int64_t dumpSize = 0;
    std::optional<std::string> serialBurnt;  // the serial number burnt, and the next one
    std::optional<std::string> nextSerial;
};

// One line that tells how the run ended and never claims more than happened, for example
// "Upgraded TX_Zarn_Can_V1000 -> TX_Zarn_Can_V1010: 181000 bytes written and verified in 3.1 s",
// "Cancelled: nothing was written." or "Failed: Compare Error!!; the code image was written."
// Text from the device is made safe for a terminal.
std::string OutcomeLine(const OutcomeFacts& facts);

// What the user can do about the way the run ended, when there is something: empty otherwise.
std::string AdviceFor(const OutcomeFacts& facts);

// What ended the run when it failed, as one line: the failure the operation reported, or else its
// last message. Empty when it named nothing.
std::string FailureText(const OutcomeFacts& facts);
