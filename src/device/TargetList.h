#pragma once

#include "boot/TraceSink.h"
#include "platform/DevicePlatform.h"

#include <string>
#include <vector>

// A target's SCSI generic node and the USB device it belongs to.
struct TargetNodeInfo {
    std::string nodePath;  // "/dev/sg1"
    std::string usbKey;  // sysfs path of the USB device
    std::string serial;
    std::string instanceId;
};

// Every SCSI generic node below a USB device with the target's identity, in walk order; writes
// no trace lines and opens nothing.
std::vector<TargetNodeInfo> ListTargetNodes(DevicePlatform& platform);

// What one target node says when asked: whether its boot ROM answers, whether the flash loader runs.
struct TargetNodeState {
    bool answers = false;
    bool loaderRunning = false;
};

// Opens the node, probes it and sends the ready query; the node closes again afterwards.
TargetNodeState ProbeTargetNode(DevicePlatform& platform, const std::string& nodePath, TraceSink& trace);
