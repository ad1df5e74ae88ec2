#pragma once

#include <string>

// A transmitter found plugged in, as `list` tells it: where it is, what its USB device calls
// itself (untrusted text) and, when it was asked, whether its boot ROM answers and whether the
// flash loader runs on it.
struct ListedTransmitter {
    std::string node;  // its SCSI generic node ("/dev/sg1")
    std::string port;  // the USB device it is plugged in as (its port path)
    std::string serial;  // the USB serial number; empty when it gave none
    bool answers = false;
    bool loaderRunning = false;
};
