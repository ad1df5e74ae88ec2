#pragma once

#include "DevicePlatform.h"

#include <string>
#include <vector>

// A target's SCSI generic node and the USB device it belongs to.
struct TargetNodeInfo {
    std::string nodePath;   // "/dev/sg1"
    std::string usbKey;     // sysfs path of the USB device
    std::string serial;
    std::string instanceId;
};

// Every SCSI generic node below a USB device with the target's identity, in walk order; writes
// no trace lines and opens nothing.
std::vector<TargetNodeInfo> ListTargetNodes(DevicePlatform& platform);
