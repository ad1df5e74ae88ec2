#pragma once

#include "platform/DevicePlatform.h"

#include <string>
#include <string_view>

// The system's devices as one unit of a station sees them: only the USB device at its port and
// what lies below it. A unit's detection (the first one, and the loader upgrade's after the
// transmitter comes back as the loader) thus finds its own transmitter and never another unit's.
class PortPlatform final : public DevicePlatform {
public:
    PortPlatform(DevicePlatform& base, std::string port);

    [[nodiscard]] DeviceTree Scan() override;
    [[nodiscard]] DeviceHandle OpenNode(const std::string& nodePath) override;
    [[nodiscard]] std::unique_ptr<DeviceMonitor> CreateMonitor(DeviceMonitor::Handler handler) override;

private:
    DevicePlatform& m_base;
    const std::string m_port;
};

// Whether the device at `key` is the USB device at `port` or lies below it.
bool IsAtPort(std::string_view key, std::string_view port);
