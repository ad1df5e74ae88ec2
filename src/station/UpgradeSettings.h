#pragma once

#include "ControlMap.h"

#include <optional>
#include <string>

class TargetSession;

// What each unit of a station is upgraded with: the options of `ovov upgrade`.
struct UpgradeSettings {
    std::string image = "./TX_Zarn_Can_V1010.bin";
    std::string loader = "./Zarn_TTL.zarn";
    bool noCode = false;
    std::optional<std::string> dataFile;
    std::optional<std::string> dataAddress;
    bool noCheckId = false;
    std::optional<std::string> idText;
    bool assumeYes = false;  // questions answered OK
};

// The number a unit burns and where.
struct SerialToBurn {
    std::string number;  // hexadecimal
    std::string offset;  // hexadecimal
};

// Fills the fields that Execute reads, as the user of the dialog would before pressing it: the
// image (which must open: its size is kept), the identity text and checks, the data image, the
// serial number, the loader; and selects the flash upgrade. False, with the reason shown as a
// message, when the image does not open.
bool ApplyUpgradeSettings(const UpgradeSettings& settings, const std::optional<SerialToBurn>& serial,
                          TargetSession& session, ControlMap& controls);
