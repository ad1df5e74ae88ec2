#pragma once

#include "DevicePlatform.h"

// The Linux devices: libudev for the tree and the hotplug events, SG_IO on the SCSI generic nodes.
// Every call uses a libudev context of its own, so that scans (on the detection worker) and the
// monitor (on the user-interface thread) share nothing.
class UdevDevicePlatform final : public DevicePlatform {
public:
    [[nodiscard]] DeviceTree Scan() override;
    [[nodiscard]] DeviceHandle OpenNode(const std::string& nodePath) override;
    [[nodiscard]] std::unique_ptr<DeviceMonitor> CreateMonitor(DeviceMonitor::Handler handler) override;
};
