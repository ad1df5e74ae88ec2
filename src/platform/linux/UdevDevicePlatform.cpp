#include "platform/linux/UdevDevicePlatform.h"

#include "boot/TraceSink.h"
#include "platform/linux/SgIoTransport.h"
#include "platform/linux/UdevHandles.h"
#include "platform/linux/UdevMonitor.h"

namespace {

// The subsystems between a USB device and its SCSI generic nodes: usb (device, interface),
// scsi (host, target, device) and scsi_generic. Nothing else lies on that road.
constexpr const char* kScannedSubsystems[] = {"usb", "scsi", "scsi_generic"};

void FillUsbIdentity(udev_device* device, DeviceNode& node)
{
    const std::string vendor = UdevText(udev_device_get_sysattr_value(device, "idVendor"));
    const std::string product = UdevText(udev_device_get_sysattr_value(device, "idProduct"));
    node.serial = UdevText(udev_device_get_sysattr_value(device, "serial"));
    node.instanceId = UsbInstanceId(vendor, product, node.serial.empty() ? node.name : node.serial);
    node.friendlyName = UdevText(udev_device_get_sysattr_value(device, "product"));
    node.description = UdevText(udev_device_get_property_value(device, "ID_MODEL_FROM_DATABASE"));
}

DeviceNode MakeNode(udev_device* device)
{
    DeviceNode node;
    node.key = UdevText(udev_device_get_syspath(device));
    node.subsystem = UdevText(udev_device_get_subsystem(device));
    node.devType = UdevText(udev_device_get_devtype(device));
    node.name = UdevText(udev_device_get_sysname(device));
    node.instanceId = node.key;
    if (udev_device* parent = udev_device_get_parent(device))  // owned by the child
        node.parentKey = UdevText(udev_device_get_syspath(parent));
    if (node.subsystem == "scsi_generic")
        node.devNode = UdevText(udev_device_get_devnode(device));
    if (node.IsUsbDevice())
        FillUsbIdentity(device, node);
    return node;
}

}  // namespace

DeviceTree UdevDevicePlatform::Scan()
{
    const UdevPtr context(udev_new());
    if (!context)
        return {};
    const UdevEnumeratePtr enumerate(udev_enumerate_new(context.get()));
    if (!enumerate)
        return {};
    for (const char* subsystem : kScannedSubsystems)
        udev_enumerate_add_match_subsystem(enumerate.get(), subsystem);
    // Only nodes udev has finished with: a node the kernel has just made is root's until udev has
    // applied the rules that give the user access to it. Without the daemon (a container, a
    // minimal system) nothing is ever finished with, and the kernel's nodes are all there is.
    if (UdevDaemonRuns(context.get()))
        udev_enumerate_add_match_is_initialized(enumerate.get());
    if (udev_enumerate_scan_devices(enumerate.get()) < 0)
        return {};

    std::vector<DeviceNode> nodes;
    udev_list_entry* entry = nullptr;
    udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(enumerate.get()))
    {
        // A device that went away since the scan is simply left out.
        const UdevDevicePtr device(udev_device_new_from_syspath(context.get(), udev_list_entry_get_name(entry)));
        if (device)
            nodes.push_back(MakeNode(device.get()));
    }
    return DeviceTree(std::move(nodes));
}

bool UdevDevicePlatform::UdevDaemonRuns(udev* context)
{
    const UdevQueuePtr queue(udev_queue_new(context));
    if (queue && udev_queue_get_udev_is_active(queue.get()) > 0)
        return true;
    if (m_trace && !m_toldNoDaemon.exchange(true))
        m_trace->Write("No udev daemon runs: devices are taken without waiting for udev to finish with them.\n");
    return false;
}

DeviceHandle UdevDevicePlatform::OpenNode(const std::string& nodePath)
{
    return SgIoTransport::Open(nodePath);
}

std::unique_ptr<DeviceMonitor> UdevDevicePlatform::CreateMonitor(DeviceMonitor::Handler handler)
{
    return std::make_unique<UdevMonitor>(std::move(handler));
}
