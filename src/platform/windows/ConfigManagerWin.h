#pragma once

#include "platform/windows/ConfigManagerApi.h"

// The real calls: setup services for the present removable devices, the configuration manager for
// everything else (the "A" forms: instance IDs and names in the system's code page).
class ConfigManagerWin final : public ConfigManagerApi {
public:
    bool RemovableDevices(std::vector<std::string>& instanceIds) override;
    unsigned LocateDevNode(DevInst* node, const std::string& instanceId) override;
    unsigned GetChild(DevInst* child, DevInst node) override;
    unsigned GetSibling(DevInst* sibling, DevInst node) override;
    unsigned GetDeviceId(DevInst node, std::string& instanceId) override;
    std::string Location(DevInst node) override;
    std::string FriendlyName(DevInst node) override;
    std::string Description(DevInst node) override;
    std::vector<std::string> VolumeInterfaces(const std::string& instanceId) override;
    std::vector<std::string> RemovalRelations(const std::string& instanceId) override;
    std::string VolumeName(const std::string& mountPoint) override;
};
