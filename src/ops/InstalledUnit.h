#pragma once

#include <cstdint>
#include <optional>
#include <string>

class TargetSession;

// What a transmitter's flash says of an earlier upgrade: the name its identity record holds and
// the number at a serial-number offset.
struct InstalledUnit {
    std::string identityName;  // bytes 16 onward of the record, up to its zero byte
    std::uint32_t serialNumber = 0;
};

// Reads both (on the session's device worker); nothing when either read fails, comes back short
// or is disowned by the device.
std::optional<InstalledUnit> ReadInstalledUnit(TargetSession& session, std::uint32_t serialOffset);
