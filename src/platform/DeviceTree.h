#pragma once

#include <string>
#include <string_view>
#include <vector>

// One device as a scan of the device tree saw it.
struct DeviceNode {
    std::string key;  // unique while the device is present: its sysfs path
    std::string parentKey;  // empty when the parent was not part of the scan
    std::string instanceId;  // "USB\VID_0416&PID_B190\<serial>" for a USB device, the key otherwise
    std::string subsystem;  // "usb", "scsi", "scsi_generic", ...
    std::string devType;  // "usb_device", "usb_interface", "scsi_device", ... (may be empty)
    std::string name;  // sysfs name: "1-1", "6:0:0:0", "sg1"
    std::string devNode;  // "/dev/sg1" for a SCSI generic node, "E:" for a drive; empty otherwise
    std::string friendlyName;  // a USB device's product string, when it has one
    std::string description;  // a USB device's model from the hardware database, when known
    std::string serial;  // a USB device's serial number, when it has one
    // Where a USB device is plugged in, when the system names that apart from the key (Windows:
    // its location, which outlives a change of instance ID); empty: the key is the port.
    std::string port;

    [[nodiscard]] bool IsUsbDevice() const { return subsystem == "usb" && devType == "usb_device"; }
    [[nodiscard]] bool IsGenericScsiNode() const { return subsystem == "scsi_generic" && !devNode.empty(); }
    // A drive letter of a volume (Windows): commands go to its volume handle.
    [[nodiscard]] bool IsDrive() const { return subsystem == kDriveSubsystem && !devNode.empty(); }
    // Where boot-ROM commands can be sent: a SCSI generic node, or a drive on Windows.
    [[nodiscard]] bool IsCommandNode() const { return IsGenericScsiNode() || IsDrive(); }

    static constexpr const char* kDriveSubsystem = "drive";
};

// Every device one scan found. The USB devices come in scan order, the children of a node in name
// order (numbers compared by value, so sg2 comes before sg10).
class DeviceTree {
public:
    DeviceTree() = default;
    explicit DeviceTree(std::vector<DeviceNode> nodes);

    [[nodiscard]] const std::vector<DeviceNode>& Nodes() const { return m_nodes; }
    [[nodiscard]] std::vector<const DeviceNode*> UsbDevices() const;
    [[nodiscard]] std::vector<const DeviceNode*> ChildrenOf(const DeviceNode& node) const;
    [[nodiscard]] const DeviceNode* Find(std::string_view key) const;

private:
    std::vector<DeviceNode> m_nodes;
};

// "USB\VID_%04X&PID_%04X\%s" from the USB identity as sysfs gives it (lower-case hexadecimal).
// A vendor or product text that is no hexadecimal number counts as 0000.
std::string UsbInstanceId(std::string_view idVendor, std::string_view idProduct, std::string_view serialOrName);

// Name order with numbers compared by value.
bool NaturalLess(std::string_view left, std::string_view right);
