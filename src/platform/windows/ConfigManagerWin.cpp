/*
 * Answers the device walk's queries with the real configuration manager and setup services. The
 * node queries pass the system's result code on unchanged and write their output only on success.
 * The text and list queries fold every failure into an empty answer; those of variable length ask
 * for the size first and then fetch the data.
 */
#include "platform/windows/ConfigManagerWin.h"

#include <windows.h>
#include <cfgmgr32.h>
#include <setupapi.h>

#include <memory>
#include <type_traits>

namespace {

// The extra character is for the terminating zero.
constexpr std::size_t kIdLength = MAX_DEVICE_ID_LEN + 1;
constexpr DWORD kRemovableCapability = 0x4;  // CM_DEVCAP_REMOVABLE
// {53F5630D-B6BF-11D0-94F2-00A0C91EFB8B}
GUID kVolumeInterface = {0x53F5630D, 0xB6BF, 0x11D0, {0x94, 0xF2, 0x00, 0xA0, 0xC9, 0x1E, 0xFB, 0x8B}};

struct DeviceListDestroy {
    void operator()(HDEVINFO list) const { ::SetupDiDestroyDeviceInfoList(list); }
};
using DeviceListPtr = std::unique_ptr<std::remove_pointer_t<HDEVINFO>, DeviceListDestroy>;

// A list of zero-terminated strings that ends with an empty one, as the configuration manager
// answers; stops at the end of the buffer whatever it holds.
std::vector<std::string> SplitMultiString(const std::vector<char>& buffer)
{
    // "A", zero, "BC", zero, zero gives "A" and "BC": `at` goes from 0 to 2 to 5, where the empty
    // string ends the list. If the last string has no terminator, `at` lands past the end and the
    // loop stops there.
    std::vector<std::string> items;
    std::size_t at = 0;
    while (at < buffer.size() && buffer[at] != '\0') {
        std::size_t end = at;
        while (end < buffer.size() && buffer[end] != '\0')
            ++end;
        items.emplace_back(buffer.data() + at, end - at);
        at = end + 1;
    }
    return items;
}

// A text property (REG_SZ), or the first of a list of them (REG_MULTI_SZ); empty otherwise.
std::string RegistryText(DEVINST node, ULONG property)
{
    ULONG size = 0;
    ULONG type = 0;
    // Asked without a buffer, the call reports CR_BUFFER_SMALL when the property exists, so here
    // that is the good answer. Any other result means there is no text to fetch.
    if (::CM_Get_DevNode_Registry_PropertyA(node, property, &type, nullptr, &size, 0) != CR_BUFFER_SMALL || size == 0)
        return {};
    // The two spare zero bytes end the text even if the stored value has no terminator; the second
    // call is told only `size` and leaves them alone.
    std::vector<char> buffer(size + 2, '\0');
    if (::CM_Get_DevNode_Registry_PropertyA(node, property, &type, buffer.data(), &size, 0) != CR_SUCCESS ||
        (type != REG_SZ && type != REG_MULTI_SZ))
        return {};
    // Reads up to the first zero, which is what picks the first string of a REG_MULTI_SZ.
    return std::string(buffer.data());
}

}  // namespace

bool ConfigManagerWin::RemovableDevices(std::vector<std::string>& instanceIds)
{
    const HDEVINFO list = ::SetupDiGetClassDevsA(nullptr, nullptr, nullptr, DIGCF_ALLCLASSES | DIGCF_PRESENT);
    // Must be tested before the handle goes into the owner: a unique_ptr treats only null as empty
    // and would try to destroy this value.
    if (list == INVALID_HANDLE_VALUE)
        return false;
    const DeviceListPtr all(list);
    SP_DEVINFO_DATA device{};
    // The setup services reject the structure unless its size is set before the first call.
    device.cbSize = sizeof device;
    for (DWORD index = 0; ::SetupDiEnumDeviceInfo(all.get(), index, &device); ++index) {
        DWORD capabilities = 0;
        // A device that reports no capabilities is passed over like one without the removable bit.
        // A value of 0x14 has the bit and is kept; 0x10 does not.
        if (!::SetupDiGetDeviceRegistryPropertyA(all.get(), &device, SPDRP_CAPABILITIES, nullptr,
                                                 reinterpret_cast<BYTE*>(&capabilities), sizeof capabilities,
                                                 nullptr) ||
            (capabilities & kRemovableCapability) == 0)
            continue;
        char id[kIdLength] = {};
        // Appends to the caller's list without clearing it first.
        if (::SetupDiGetDeviceInstanceIdA(all.get(), &device, id, sizeof id, nullptr))
            instanceIds.emplace_back(id);
    }
    return true;
}

unsigned ConfigManagerWin::LocateDevNode(DevInst* node, const std::string& instanceId)
{
    DEVINST found = 0;
    // The cast is there because the parameter type is not const; the call only reads the ID.
    const CONFIGRET result =
        ::CM_Locate_DevNodeA(&found, const_cast<DEVINSTID_A>(instanceId.c_str()), CM_LOCATE_DEVNODE_NORMAL);
    if (result == CR_SUCCESS)
        *node = found;
    return result;
}

unsigned ConfigManagerWin::GetChild(DevInst* child, DevInst node)
{
    // Starts at 0 so that a call that claims success without an answer hands over 0 and not a
    // random number. This gives the first child only; the others are reached from it through
    // GetSibling.
    DEVINST found = 0;
    const CONFIGRET result = ::CM_Get_Child(&found, node, 0);
    if (result == CR_SUCCESS)
        *child = found;
    return result;
}

unsigned ConfigManagerWin::GetSibling(DevInst* sibling, DevInst node)
{
    DEVINST found = 0;
    // After the last sibling the call fails, which leaves the caller's value as it was and ends
    // the row.
    const CONFIGRET result = ::CM_Get_Sibling(&found, node, 0);
    if (result == CR_SUCCESS)
        *sibling = found;
    return result;
}

unsigned ConfigManagerWin::GetDeviceId(DevInst node, std::string& instanceId)
{
    char id[kIdLength] = {};
    // The call is told of one byte less than the array has, so the last zero stays and ends the
    // string.
    const CONFIGRET result = ::CM_Get_Device_IDA(node, id, sizeof id - 1, 0);
    if (result == CR_SUCCESS)
        instanceId = id;
    return result;
}

std::string ConfigManagerWin::Location(DevInst node)
{
    // The path names the hub ports from the root and stays when the device's serial number or
    // instance ID changes (the loader may report another one than the boot ROM).
    const std::string path = RegistryText(node, CM_DRP_LOCATION_PATHS);
    return path.empty() ? RegistryText(node, CM_DRP_LOCATION_INFORMATION) : path;
}

std::string ConfigManagerWin::FriendlyName(DevInst node)
{
    return RegistryText(node, CM_DRP_FRIENDLYNAME);
}

std::string ConfigManagerWin::Description(DevInst node)
{
    return RegistryText(node, CM_DRP_DEVICEDESC);
}

std::vector<std::string> ConfigManagerWin::VolumeInterfaces(const std::string& instanceId)
{
    ULONG size = 0;
    const auto id = const_cast<DEVINSTID_A>(instanceId.c_str());
    // The size counts the list's closing zero, so 1 means an empty list. If the list grows before
    // the second call, that call fails and the answer is empty too.
    if (::CM_Get_Device_Interface_List_SizeA(&size, &kVolumeInterface, id, CM_GET_DEVICE_INTERFACE_LIST_PRESENT) !=
            CR_SUCCESS ||
        size <= 1)
        return {};
    std::vector<char> buffer(size, '\0');
    if (::CM_Get_Device_Interface_ListA(&kVolumeInterface, id, buffer.data(), size,
                                        CM_GET_DEVICE_INTERFACE_LIST_PRESENT) != CR_SUCCESS)
        return {};
    return SplitMultiString(buffer);
}

std::vector<std::string> ConfigManagerWin::RemovalRelations(const std::string& instanceId)
{
    ULONG size = 0;
    // The instance ID acts as the filter here: the list holds the devices related to it, not the
    // device tree.
    if (::CM_Get_Device_ID_List_SizeA(&size, instanceId.c_str(), CM_GETIDLIST_FILTER_REMOVALRELATIONS) != CR_SUCCESS ||
        size <= 1)
        return {};
    std::vector<char> buffer(size, '\0');
    if (::CM_Get_Device_ID_ListA(instanceId.c_str(), buffer.data(), size, CM_GETIDLIST_FILTER_REMOVALRELATIONS) !=
        CR_SUCCESS)
        return {};
    return SplitMultiString(buffer);
}

std::string ConfigManagerWin::VolumeName(const std::string& mountPoint)
{
    char name[MAX_PATH + 1] = {};
    // Windows expects the mount point with its trailing backslash, such as "E:\", and returns the
    // volume name with one as well.
    if (!::GetVolumeNameForVolumeMountPointA(mountPoint.c_str(), name, MAX_PATH))
        return {};
    return name;
}
