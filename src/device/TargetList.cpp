/*
 * Picks the target's command nodes out of one device tree scan, and separately opens a single node
 * to ask what state it is in.
 */
#include "device/TargetList.h"

#include "boot/daverivur.h"
#include "device/ConnectionState.h"
#include "device/DeviceWalk.h"

#include <functional>

std::vector<TargetNodeInfo> ListTargetNodes(DevicePlatform& platform)
{
    const DeviceTree tree = platform.Scan();
    const std::string deviceId = TargetDeviceId(kTargetProductId);
    std::vector<TargetNodeInfo> targets;

    for (const DeviceNode* device : tree.UsbDevices()) {
        if (!EqualsIgnoreCase(device->instanceId, deviceId, DeviceWalk::kDeviceIdLength))
            continue;
        const std::function<void(const DeviceNode&)> collect = [&](const DeviceNode& node) {
            if (node.IsCommandNode())
                targets.push_back({node.devNode, device->key, device->serial, device->instanceId});
            // A USB device below this one is not entered: its nodes would be listed with this
            // device's key and serial.
            for (const DeviceNode* child : tree.ChildrenOf(node))
                if (!child->IsUsbDevice())
                    collect(*child);
        };
        collect(*device);
    }
    return targets;
}

TargetNodeState ProbeTargetNode(DevicePlatform& platform, const std::string& nodePath, TraceSink& trace)
{
    std::uint8_t reply[kStatusReplyLength] = {};
    const DeviceHandle device = platform.OpenNode(nodePath);
    TargetNodeState state;
    // Each step needs the one before. The query reuses the probe's buffer, so reply[0] counts only
    // once the query has succeeded.
    state.answers = device && IbrProbe(device, reply);
    state.loaderRunning = state.answers && IbrQueryReady(device, trace, reply) && reply[0] == kLoaderReady;
    return state;
}
