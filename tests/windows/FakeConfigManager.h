#pragma once

#include "platform/windows/ConfigManagerApi.h"

#include <map>
#include <string>
#include <vector>

// A device tree as the configuration manager would show it, from a table: each device with its
// parent, names, volume interfaces and removal relations, and the volume name of every mount point.
// Unless told to behave like Wine's stubs, it answers as Windows does.
class FakeConfigManager final : public ConfigManagerApi {
public:
    struct Device {
        std::string id;
        std::string parent;  // empty: a device at the top
        bool removable = false;
        std::string friendlyName;
        std::string description;
        std::vector<std::string> volumeInterfaces;
        std::vector<std::string> removalRelations;
        std::string location;
    };

    FakeConfigManager(std::vector<Device> devices, std::map<std::string, std::string> volumeNames)
        : m_devices(std::move(devices)), m_volumeNames(std::move(volumeNames))
    {
    }

    // Child and sibling queries claim success and leave the answer unwritten, as Wine's stubs do.
    bool stubChildren = false;
    // ...or answer with the node asked about.
    bool childIsSelf = false;

    bool RemovableDevices(std::vector<std::string>& instanceIds) override
    {
        for (const Device& device : m_devices)
            if (device.removable)
                instanceIds.push_back(device.id);
        return true;
    }
    unsigned LocateDevNode(DevInst* node, const std::string& instanceId) override
    {
        for (std::size_t i = 0; i < m_devices.size(); ++i)
            if (m_devices[i].id == instanceId) {
                *node = Handle(i);
                return kSuccess;
            }
        return kNoSuchDevNode;
    }
    unsigned GetChild(DevInst* child, DevInst node) override
    {
        if (stubChildren)
            return kSuccess;
        if (childIsSelf) {
            *child = node;
            return kSuccess;
        }
        return Next(child, IdOf(node), 0);
    }
    unsigned GetSibling(DevInst* sibling, DevInst node) override
    {
        if (stubChildren)
            return kSuccess;
        if (node == 0 || node > m_devices.size())
            return kInvalidDevNode;
        return Next(sibling, m_devices[node - 1].parent, node);
    }
    unsigned GetDeviceId(DevInst node, std::string& instanceId) override
    {
        if (node == 0 || node > m_devices.size())
            return kInvalidDevNode;
        instanceId = m_devices[node - 1].id;
        return kSuccess;
    }
    std::string Location(DevInst node) override { return Field(node, &Device::location); }
    std::string FriendlyName(DevInst node) override { return Field(node, &Device::friendlyName); }
    std::string Description(DevInst node) override { return Field(node, &Device::description); }
    std::vector<std::string> VolumeInterfaces(const std::string& instanceId) override
    {
        const Device* device = Find(instanceId);
        return device ? device->volumeInterfaces : std::vector<std::string>{};
    }
    std::vector<std::string> RemovalRelations(const std::string& instanceId) override
    {
        const Device* device = Find(instanceId);
        return device ? device->removalRelations : std::vector<std::string>{};
    }
    std::string VolumeName(const std::string& mountPoint) override
    {
        const auto found = m_volumeNames.find(mountPoint);
        return found == m_volumeNames.end() ? std::string() : found->second;
    }

private:
    static constexpr unsigned kInvalidDevNode = 0x05;  // CR_INVALID_DEVNODE
    static constexpr unsigned kNoSuchDevNode = 0x0D;  // CR_NO_SUCH_DEVNODE

    static DevInst Handle(std::size_t index) { return static_cast<DevInst>(index + 1); }
    std::string IdOf(DevInst node) const { return node == 0 || node > m_devices.size() ? "?" : m_devices[node - 1].id; }

    // The first device after `after` (a handle, 0 for the start) whose parent is `parent`.
    unsigned Next(DevInst* found, const std::string& parent, DevInst after)
    {
        for (std::size_t i = after; i < m_devices.size(); ++i)
            if (m_devices[i].parent == parent && !parent.empty()) {
                *found = Handle(i);
                return kSuccess;
            }
        return kNoSuchDevNode;
    }
    const Device* Find(const std::string& id) const
    {
        for (const Device& device : m_devices)
            if (device.id == id)
                return &device;
        return nullptr;
    }
    std::string Field(DevInst node, std::string Device::*field) const
    {
        return node == 0 || node > m_devices.size() ? std::string() : m_devices[node - 1].*field;
    }

    std::vector<Device> m_devices;
    std::map<std::string, std::string> m_volumeNames;
};
