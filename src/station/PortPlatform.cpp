/*
 * Narrows another platform's scan and its device events to the nodes at one port or below it, both
 * by one prefix test on the key; opening a node passes straight through.
 */
#include "station/PortPlatform.h"

#include <algorithm>

bool IsAtPort(std::string_view key, std::string_view port)
{
    // With port "1-2", the key "1-2/x" matches but "1-21" does not. An empty port matches nothing.
    return !port.empty() && key.substr(0, port.size()) == port &&
           (key.size() == port.size() || key[port.size()] == '/');
}

PortPlatform::PortPlatform(DevicePlatform& base, std::string port) : m_base(base), m_port(std::move(port)) {}

DeviceTree PortPlatform::Scan()
{
    std::vector<DeviceNode> nodes = m_base.Scan().Nodes();
    std::erase_if(nodes, [this](const DeviceNode& node) { return !IsAtPort(node.key, m_port); });
    return DeviceTree(std::move(nodes));
}

DeviceHandle PortPlatform::OpenNode(const std::string& nodePath)
{
    return m_base.OpenNode(nodePath);
}

std::unique_ptr<DeviceMonitor> PortPlatform::CreateMonitor(DeviceMonitor::Handler handler)
{
    // The callback holds `this`, so the monitor must not outlive this object.
    return m_base.CreateMonitor([this, handler = std::move(handler)](const DeviceEvent& event) {
        if (handler && IsAtPort(event.key, m_port))
            handler(event);
    });
}
