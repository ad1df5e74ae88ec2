#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The calls of the Windows configuration manager and setup services that the device walk makes, one
// to one and with their results as the system gives them, so that tests can stand in for the
// system with a table of device trees. Child and sibling queries are taken as they come: an
// implementation may claim success without an answer (Wine's do), and the walk must cope.
class ConfigManagerApi {
public:
    using DevInst = std::uint32_t;
    static constexpr unsigned kSuccess = 0;  // CR_SUCCESS; any other result is a failure

    virtual ~ConfigManagerApi() = default;

    // Instance IDs of every present device with the removable capability, in the order the setup
    // services list them (SetupDiGetClassDevs for all classes, SPDRP_CAPABILITIES). False when the
    // list cannot be had.
    virtual bool RemovableDevices(std::vector<std::string>& instanceIds) = 0;
    // CM_Locate_DevNode.
    virtual unsigned LocateDevNode(DevInst* node, const std::string& instanceId) = 0;
    // CM_Get_Child and CM_Get_Sibling: write the node they found.
    virtual unsigned GetChild(DevInst* child, DevInst node) = 0;
    virtual unsigned GetSibling(DevInst* sibling, DevInst node) = 0;
    // CM_Get_Device_ID.
    virtual unsigned GetDeviceId(DevInst node, std::string& instanceId) = 0;
    // Where the device is plugged in: its first location path (CM_DRP_LOCATION_PATHS,
    // "PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(2)"), else its location information
    // (CM_DRP_LOCATION_INFORMATION, "Port_#0002.Hub_#0001"); empty when the system names neither.
    virtual std::string Location(DevInst node) = 0;
    // The friendly name and the device description; empty when the device has none.
    virtual std::string FriendlyName(DevInst node) = 0;
    virtual std::string Description(DevInst node) = 0;
    // The present volume interfaces of a device (GUID_DEVINTERFACE_VOLUME), in order.
    virtual std::vector<std::string> VolumeInterfaces(const std::string& instanceId) = 0;
    // The devices removed together with it (a disk's volumes), in order.
    virtual std::vector<std::string> RemovalRelations(const std::string& instanceId) = 0;
    // GetVolumeNameForVolumeMountPoint: the unique volume name, empty when the path is no mount point.
    virtual std::string VolumeName(const std::string& mountPoint) = 0;
};
