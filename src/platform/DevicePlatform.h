#pragma once

#include "boot/BootTransport.h"
#include "platform/DeviceMonitor.h"
#include "platform/DeviceTree.h"

#include <memory>
#include <string>

// The services discovery needs from the system: the USB devices with everything below them, opening
// a node for boot-ROM commands, and hotplug events. Linux: libudev and SG_IO (UdevDevicePlatform);
// tests and the demonstration: the simulated transmitter (SimulatedPlatform).
class DevicePlatform {
public:
    virtual ~DevicePlatform() = default;

    // Every present USB device and the devices below it. An empty tree when the system cannot be
    // asked; never throws.
    [[nodiscard]] virtual DeviceTree Scan() = 0;
    // Opens a node read-write for boot-ROM commands; null with errno set when that fails.
    [[nodiscard]] virtual DeviceHandle OpenNode(const std::string& nodePath) = 0;
    // A monitor of SCSI generic nodes (and disks) coming and going. The platform outlives it.
    [[nodiscard]] virtual std::unique_ptr<DeviceMonitor> CreateMonitor(DeviceMonitor::Handler handler) = 0;
};
