#pragma once

#include <optional>
#include <string>
#include <vector>

// Where a unit sits on USB, as sysfs tells it, and which units share a transaction translator.
// A unit that enumerates at full speed (12 Mbit/s) behind a high-speed hub reaches the host
// through that hub's transaction translator: a single-TT hub has one for all its ports, a
// multi-TT hub one per port. Full-speed units on one single-TT hub share its 12 Mbit/s, whatever
// the 480 Mbit/s above it could carry.
struct UsbHub {
    std::string name;  // sysfs's name, "1-2"
    int speedMbps = 0;
    bool multiTT = false;  // bDeviceProtocol 2 of a high-speed hub
};

struct UsbUnitPath {
    std::string port;  // the unit's sysfs folder
    int speedMbps = 0;  // 12 (full speed), 480 (high speed), ...
    std::vector<UsbHub> hubs;  // from the host outwards, root hub left out
};

// About 1 MB/s of bulk data through one full-speed translator (12 Mbit/s signalled), and about
// 600 kB/s that a transmitter's boot ROM moves alone at full speed.
inline constexpr double kFullSpeedBulkBytesPerSecond = 1'000'000.0;
inline constexpr double kUnitBytesPerSecond = 600'000.0;

// The unit's speed and its hubs from its sysfs folder (`speed` of the unit, `speed` and
// `bDeviceProtocol` of each hub above it); none when the folder tells nothing (not a USB device).
std::optional<UsbUnitPath> ReadUsbPath(const std::string& portFolder);

// Full-speed (or low-speed) units that share one translator: a single-TT hub's.
struct SharedTranslator {
    std::string hub;
    std::vector<std::string> ports;
};
// Translators shared by more than one unit, in the order their first unit came.
std::vector<SharedTranslator> SharedTranslators(const std::vector<UsbUnitPath>& units);
// What sharing does to a unit's data time, for the station to say.
std::string SharedTranslatorText(const SharedTranslator& shared);
// How many times as long a unit's data takes when `units` move data through one translator at once.
double SharedDataTimeFactor(std::size_t units);
