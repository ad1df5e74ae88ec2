#pragma once

#include "ops/OperationResult.h"
#include "platform/DevicePlatform.h"

class TargetSession;

// What `list` asks: every transmitter plugged in, and whether each is asked what runs on it
// (opened, probed and sent the ready query) or only named as the system shows it.
struct ListRequest {
    bool askEach = true;
};

// Every transmitter the platform shows, in walk order, in the result's `transmitters`; each
// opened only while it is asked, so that none stays held. Done when one was found; NoTarget,
// after the message "No transmitter in USB boot mode found.", when none was. Run on the session's
// device worker, which sends the commands and whose trace shows them.
OperationResult ListTransmitters(TargetSession& session, DevicePlatform& platform, const ListRequest& request);

inline constexpr std::string_view kNoTransmitterFound = "No transmitter in USB boot mode found.";
