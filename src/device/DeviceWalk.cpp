/*
 * Turns a scan of the device tree into the list of command nodes that belong to one USB identity.
 * A walk first gathers the USB devices, then descends from each one while a match flag, set at USB
 * level, decides whether the nodes below are collected. The node-to-port map is built from the
 * same scan and outlives the walk, so callers can ask afterwards where a collected node is
 * attached.
 */
#include "device/DeviceWalk.h"

#include "session/Format.h"

#include <algorithm>
#include <cctype>

namespace {

constexpr std::string_view kUsbPrefix = "USB\\VID";
constexpr const char* kUnnamedDevice = "Device";

// "sg1" of "/dev/sg1"; a drive ("E:") is its own name.
std::string NodeName(const std::string& nodePath)
{
    const std::size_t slash = nodePath.rfind('/');
    return slash == std::string::npos ? nodePath : nodePath.substr(slash + 1);
}

}  // namespace

bool EqualsIgnoreCase(std::string_view left, std::string_view right, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) {
        // The cast keeps tolower within its valid range for characters above 127; a position past
        // the end counts as 0.
        const int a = i < left.size() ? std::tolower(static_cast<unsigned char>(left[i])) : 0;
        const int b = i < right.size() ? std::tolower(static_cast<unsigned char>(right[i])) : 0;
        if (a != b)
            return false;
        if (a == 0)
            return true;
    }
    return true;
}

DeviceWalk::DeviceWalk(DevicePlatform& platform, TraceSink& trace) : m_platform(platform), m_trace(trace) {}

int DeviceWalk::FindDeviceDrives(std::string_view deviceId)
{
    // A match left from the previous walk would otherwise admit nodes met before the first USB ID.
    g_bDeviceMatched = false;
    m_deviceId = std::string(deviceId);
    m_tree = m_platform.Scan();
    // Taken now because the tree is dropped at the end of the walk, while PortOf is asked later.
    m_nodePorts = CommandNodePorts(m_tree);
    g_removableDevices.clear();

    // Every USB device is removable: each is a candidate, once.
    for (const DeviceNode* device : m_tree.UsbDevices()) {
        if (IsRemovableDevice(*device) || device->instanceId.empty())
            continue;
        m_trace.Write(Format("Instance id %s\n\n", device->instanceId.c_str()));
        g_removableDevices.push_back(*device);
    }
    // Starts only once the list is complete: WalkDeviceTree consults it to stop at children that
    // get a turn of their own.
    for (const DeviceNode& device : g_removableDevices) {
        const std::string label = BuildDeviceLabel(device);
        m_trace.Write(Format("Device Descriptor %s\n", label.c_str()));
    }

    g_removableDevices.clear();
    m_tree = DeviceTree();
    return 0;
}

void DeviceWalk::WalkDeviceTree(const DeviceNode& node, std::vector<std::string>& list)
{
    CollectDriveLetters(node, list);
    // A child that is a USB device itself is walked in its own turn, not from its parent (a hub).
    for (const DeviceNode* child : m_tree.ChildrenOf(node))
        if (!IsRemovableDevice(*child))
            WalkDeviceTree(*child, list);
}

void DeviceWalk::CollectDriveLetters(const DeviceNode& node, std::vector<std::string>& list)
{
    if (node.instanceId.empty())
        return;
    // Must come before the test below. A command node whose ID has no USB prefix keeps the flag
    // set by the USB device above it, and is collected on that account.
    MatchDeviceId(node.instanceId);
    if (node.IsCommandNode() && g_bDeviceMatched)
        list.push_back(node.devNode);
}

void DeviceWalk::MatchDeviceId(std::string_view instanceId)
{
    if (!EqualsIgnoreCase(instanceId, kUsbPrefix, kUsbPrefix.size()))
        return;
    // Text after the 21 characters, such as a serial number, is ignored. Another USB ID clears the
    // flag, so its nodes are not collected.
    g_bDeviceMatched = EqualsIgnoreCase(instanceId, m_deviceId, kDeviceIdLength);
}

std::string DeviceWalk::BuildDeviceLabel(const DeviceNode& device)
{
    WalkDeviceTree(device, g_driveLetters);

    std::string name = kUnnamedDevice;
    if (!device.friendlyName.empty())
        name = device.friendlyName;
    else if (!device.description.empty())
        name = device.description;

    std::string label = name;
    if (!g_driveLetters.empty()) {
        label += " - Drive (";
        for (std::size_t i = 0; i < g_driveLetters.size(); ++i) {
            if (i > 0)
                label += ",";
            label += NodeName(g_driveLetters[i]);
        }
        label += ")";
    }
    // Shortens the trace text only; g_driveLetters keeps every node.
    if (label.size() > kMaxLabelLength)
        label.resize(kMaxLabelLength);
    return label;
}

bool DeviceWalk::IsRemovableDevice(const DeviceNode& node) const
{
    return std::any_of(g_removableDevices.begin(), g_removableDevices.end(),
                       [&node](const DeviceNode& device) { return device.key == node.key; });
}

std::string DeviceWalk::PortOf(const std::string& nodePath) const
{
    const auto found = m_nodePorts.find(nodePath);
    return found == m_nodePorts.end() ? std::string() : found->second;
}

std::string DeviceWalk::ScanPortOf(const std::string& nodePath)
{
    // Uses a local map, so the ports of the last walk stay valid for PortOf.
    const auto ports = CommandNodePorts(m_platform.Scan());
    const auto found = ports.find(nodePath);
    return found == ports.end() ? std::string() : found->second;
}

std::map<std::string, std::string> CommandNodePorts(const DeviceTree& tree)
{
    std::map<std::string, std::string> ports;
    for (const DeviceNode& node : tree.Nodes()) {
        if (!node.IsCommandNode())
            continue;
        // Up to the USB device; a loop in a broken tree ends at the node count.
        const DeviceNode* at = &node;
        for (std::size_t depth = 0; at && !at->IsUsbDevice() && depth <= tree.Nodes().size(); ++depth)
            at = at->parentKey.empty() ? nullptr : tree.Find(at->parentKey);
        // A node with no USB device above it gets no entry, and its port reads as empty. If a node
        // path occurs twice, emplace keeps the first port.
        if (at && at->IsUsbDevice())
            ports.emplace(node.devNode, at->port.empty() ? at->key : at->port);
    }
    return ports;
}
