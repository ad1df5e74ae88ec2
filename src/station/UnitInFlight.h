#pragma once

#include <string>

// A unit that has taken a serial number and has not ended yet, as its ledger keeps it (the state
// file, the database): a station that finds one left by a station that is gone knows that the
// unit never ended.
struct UnitInFlight {
    std::string serial;  // the number taken, hexadecimal
    std::string offset;  // where it is burnt, hexadecimal
    std::string port;
    std::string usbSerial;
    std::string start;  // ISO 8601, UTC
    std::string image;
    std::string sha256;
};
