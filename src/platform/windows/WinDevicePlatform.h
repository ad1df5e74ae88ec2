#pragma once

#include "platform/DevicePlatform.h"
#include "platform/windows/ConfigManagerApi.h"

#include <memory>

// The Windows devices: the configuration manager's tree down to the drive letters, the SCSI
// pass-through on a drive's volume, and device notifications to a message-only window. A node is a
// drive: "E:".
class WinDevicePlatform final : public DevicePlatform {
public:
    WinDevicePlatform();
    // Over other calls than the system's (tests).
    explicit WinDevicePlatform(std::unique_ptr<ConfigManagerApi> api);

    [[nodiscard]] DeviceTree Scan() override;
    [[nodiscard]] DeviceHandle OpenNode(const std::string& nodePath) override;
    [[nodiscard]] std::unique_ptr<DeviceMonitor> CreateMonitor(DeviceMonitor::Handler handler) override;

private:
    std::unique_ptr<ConfigManagerApi> m_api;
};
