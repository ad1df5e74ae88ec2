/*
 * Builds a branch of mocked sysfs devices for USB mass storage and adds what umockdev leaves out:
 * node files, links under /sys/dev/block and udev's records. Plug works from parent to child, as
 * each path it gets back is the parent of the next device, and gathers in MassStorage what Unplug
 * later needs to undo it. Answer ties a node to a responder that m_responders owns until Detach or
 * the destructor lets it go. EnterPrivateUdevDatabase must have succeeded first, because the
 * constructor already writes a record.
 */
#include "tests/support_umockdev/MockDeviceTree.h"

#include "tests/support_umockdev/PrivateUdevDatabase.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace {

// These go into the "dev" attributes and the record names; the MAJOR properties in Plug repeat
// them as the literals "8" and "21", so change both together.
constexpr int kBlockMajor = 8;
constexpr int kGenericMajor = 21;

// Takes ownership of a string allocated by GLib and frees it. Null becomes an empty string, which
// is how the constructor notices that the hub could not be added.
std::string TakeString(gchar* text)
{
    std::string result = text ? text : "";
    g_free(text);
    return result;
}

}  // namespace

MockDeviceTree::MockDeviceTree() : m_testbed(umockdev_testbed_new())
{
    m_rootDir = TakeString(umockdev_testbed_get_root_dir(m_testbed));
    // The variable arguments are two lists of name and value pairs, attributes first and then
    // properties. Each list needs its own closing nullptr, even when it is empty.
    m_hub = TakeString(umockdev_testbed_add_device(m_testbed, "usb", "pci0000:00/0000:00:14.0/usb1", nullptr,
                                                   // attributes
                                                   "idVendor", "1d6b", "idProduct", "0002", "product",
                                                   "xHCI Host Controller", "busnum", "1", "devnum", "1", nullptr,
                                                   // properties
                                                   "DEVTYPE", "usb_device", "DEVNAME", "/dev/bus/usb/001/001", "MAJOR",
                                                   "189", "MINOR", "0", nullptr));
    if (m_hub.empty())
        throw std::runtime_error("umockdev: cannot add the root hub (not under the preload?)");
    WriteUdevRecord("c189:0");
}

MockDeviceTree::~MockDeviceTree()
{
    // The records lie in /run/udev/data, outside the testbed's folder, so they do not disappear
    // with it.
    for (const std::string& record : m_udevRecords)
        ::unlink(record.c_str());
    // The testbed must let go of the handlers before the responders that own them are destroyed,
    // and it must itself still exist for that.
    for (auto& [node, responder] : m_responders)
        umockdev_testbed_detach_ioctl(m_testbed, node.c_str(), nullptr);
    m_responders.clear();
    g_object_unref(m_testbed);
}

MassStorage MockDeviceTree::Plug(const MassStorageLayout& layout)
{
    MassStorage device;
    // One counter supplies the USB device number, its minor and the SCSI host number. The first
    // device gets devnum 6, record "c189:6" and host6. The counter never goes back, so a device
    // plugged in again appears under new numbers.
    const std::string devnum = std::to_string(m_nextHost);
    const std::string usb = TakeString(umockdev_testbed_add_device(
        m_testbed, "usb", layout.port.c_str(), m_hub.c_str(), "idVendor", layout.vid.c_str(), "idProduct",
        layout.pid.c_str(), "serial", layout.serial.c_str(), "product", layout.product.c_str(), "busnum", "1", "devnum",
        devnum.c_str(), nullptr, "DEVTYPE", "usb_device", "MAJOR", "189", "MINOR", devnum.c_str(), nullptr));
    device.paths.push_back(usb);
    device.udevRecords.push_back("c189:" + devnum);
    const std::string interfaceName = layout.port + ":1.0";
    const std::string interface = TakeString(umockdev_testbed_add_device(
        m_testbed, "usb", interfaceName.c_str(), usb.c_str(), "bInterfaceClass", "08", "bInterfaceSubClass", "06",
        "bInterfaceProtocol", "50", nullptr, "DEVTYPE", "usb_interface", "DRIVER", "usb-storage", nullptr));
    device.paths.push_back(interface);

    const int hostNumber = m_nextHost++;
    const std::string hostName = "host" + std::to_string(hostNumber);
    const std::string host = TakeString(umockdev_testbed_add_device(
        m_testbed, "scsi", hostName.c_str(), interface.c_str(), nullptr, "DEVTYPE", "scsi_host", nullptr));
    device.paths.push_back(host);
    const std::string targetName = "target" + std::to_string(hostNumber) + ":0:0";
    const std::string target = TakeString(umockdev_testbed_add_device(
        m_testbed, "scsi", targetName.c_str(), host.c_str(), nullptr, "DEVTYPE", "scsi_target", nullptr));
    device.paths.push_back(target);

    // Each entry of sgNumbers becomes one logical unit. With {3, 4} on the first plug, 6:0:0:0
    // gets sdb and sg3, and 6:0:0:1 gets sdc and sg4.
    for (std::size_t lun = 0; lun < layout.sgNumbers.size(); ++lun) {
        const std::string scsiName = std::to_string(hostNumber) + ":0:0:" + std::to_string(lun);
        const std::string scsi = TakeString(umockdev_testbed_add_device(
            m_testbed, "scsi", scsiName.c_str(), target.c_str(), "vendor", "VEDARER ", "model", "BOOT ROM        ",
            "type", "0", nullptr, "DEVTYPE", "scsi_device", nullptr));
        device.paths.push_back(scsi);

        const int diskIndex = m_nextDisk++;
        const std::string blockName = std::string("sd") + static_cast<char>('a' + diskIndex);
        // The sd driver sets aside 16 minors per disk for its partitions, so index 1 is sdb with
        // device number 8:16.
        const std::string diskMinor = std::to_string(16 * diskIndex);
        const std::string diskDev = std::to_string(kBlockMajor) + ":" + diskMinor;
        const std::string diskNode = "/dev/" + blockName;
        const std::string diskName = "block/" + blockName;
        const std::string disk = TakeString(
            umockdev_testbed_add_device(m_testbed, "block", diskName.c_str(), scsi.c_str(), "dev", diskDev.c_str(),
                                        "size", "0", "removable", "1", nullptr, "DEVTYPE", "disk", "DEVNAME",
                                        diskNode.c_str(), "MAJOR", "8", "MINOR", diskMinor.c_str(), nullptr));
        AddNodeFile(blockName, true);
        LinkBlockDevice(disk, diskDev);
        device.paths.push_back(disk);
        device.diskPaths.push_back(disk);
        device.blockNames.push_back(blockName);
        device.udevRecords.push_back("b" + diskDev);

        const std::string sgName = "sg" + std::to_string(layout.sgNumbers[lun]);
        const std::string sgMinor = std::to_string(layout.sgNumbers[lun]);
        const std::string sgDev = std::to_string(kGenericMajor) + ":" + sgMinor;
        const std::string sgNode = "/dev/" + sgName;
        const std::string sgPath = "scsi_generic/" + sgName;
        // The node file is there before the device is added, so a listener that opens /dev/sgN as
        // soon as it sees the "add" event finds it.
        AddNodeFile(sgName, false);
        const std::string generic = TakeString(umockdev_testbed_add_device(
            m_testbed, "scsi_generic", sgPath.c_str(), scsi.c_str(), "dev", sgDev.c_str(), nullptr, "DEVNAME",
            sgNode.c_str(), "MAJOR", "21", "MINOR", sgMinor.c_str(), nullptr));
        device.paths.push_back(generic);
        device.genericPaths.push_back(generic);
        device.nodes.push_back(sgNode);
        device.udevRecords.push_back("c" + sgDev);
    }
    // Without this the record names are still kept in the result, so the caller can pass it to
    // FinishUdev later and choose when the device counts as initialized.
    if (layout.udevDone)
        FinishUdev(device);
    return device;
}

void MockDeviceTree::FinishUdev(const MassStorage& device)
{
    for (const std::string& id : device.udevRecords)
        WriteUdevRecord(id);
}

void MockDeviceTree::WriteUdevRecord(const std::string& deviceId)
{
    // What udev writes once it has applied the rules: at least the time it first did so.
    const std::string path = UdevRecordPath(deviceId);
    // An empty path means that the private /run was not entered; throwing here keeps the mock from
    // going on without its records.
    if (path.empty())
        throw std::runtime_error("the mocked tree needs a private udev database (EnterPrivateUdevDatabase)");
    std::ofstream(path) << "I:1000000\n";
    // Remembered for the destructor. Being a set, it holds a record once even if FinishUdev is
    // called again.
    m_udevRecords.insert(path);
}

void MockDeviceTree::Unplug(const MassStorage& device)
{
    // The events name sysfs paths, so they are sent before those devices are removed below.
    for (const std::string& path : device.genericPaths)
        umockdev_testbed_uevent(m_testbed, path.c_str(), "remove");
    for (const std::string& path : device.diskPaths)
        umockdev_testbed_uevent(m_testbed, path.c_str(), "remove");
    // Does nothing for a node that was never given to Answer.
    for (const std::string& node : device.nodes)
        Detach(node);
    // The paths were added parent first, so walking backwards removes children before their
    // parents: the nodes and disks, then the SCSI levels, the interface and last the USB device.
    for (auto path = device.paths.rbegin(); path != device.paths.rend(); ++path)
        umockdev_testbed_remove_device(m_testbed, path->c_str());
    for (const std::string& id : device.udevRecords) {
        const std::string path = UdevRecordPath(id);
        ::unlink(path.c_str());
        // Forgotten here so that the destructor does not try to delete it again.
        m_udevRecords.erase(path);
    }
    // Removing "block/sdX" leaves /sys/block/sdX behind, which would stop the name's reuse.
    for (const std::string& name : device.blockNames)
        ::unlink((m_rootDir + "/sys/block/" + name).c_str());
}

void MockDeviceTree::Answer(const std::string& node, std::shared_ptr<SimulatedTransmitter> target)
{
    Detach(node);  // attaching twice would abort the process
    auto responder = std::make_unique<SgIoResponder>(std::move(target));
    GError* error = nullptr;
    if (!umockdev_testbed_attach_ioctl(m_testbed, node.c_str(), responder->Handler(), &error)) {
        const std::string message = error ? error->message : "unknown";
        if (error)
            g_error_free(error);
        throw std::runtime_error("umockdev: cannot answer " + node + ": " + message);
    }
    // Stored only once attaching has worked. If it fails, the new responder is destroyed on the
    // throw and the node is left with none, since the earlier one is already detached.
    m_responders[node] = std::move(responder);
}

void MockDeviceTree::Detach(const std::string& node)
{
    const auto responder = m_responders.find(node);
    if (responder == m_responders.end())
        return;
    // Detach first, erase second: erasing destroys the responder whose handler the testbed is
    // using.
    umockdev_testbed_detach_ioctl(m_testbed, node.c_str(), nullptr);
    m_responders.erase(responder);
}

void MockDeviceTree::AddNodeFile(const std::string& name, bool block)
{
    // umockdev records DEVNAME but makes no node file; the sticky bit marks a block device.
    const std::string path = m_rootDir + "/dev/" + name;
    std::ofstream(path).flush();
    ::chmod(path.c_str(), block ? 01644 : 0644);
}

void MockDeviceTree::LinkBlockDevice(const std::string& diskPath, const std::string& majorMinor)
{
    // umockdev puts every device number under /sys/dev/char; the kernel puts disks under block.
    const std::string folder = m_rootDir + "/sys/dev/block";
    std::error_code ignored;
    // An error is not checked here because a missing folder makes the symlink call below fail, and
    // that throws.
    std::filesystem::create_directories(folder, ignored);
    const std::string link = folder + "/" + majorMinor;
    ::unlink(link.c_str());
    // The link is relative to /sys/dev/block, so two steps up lead to /sys. For example,
    // "/sys/devices/x/block/sdb" becomes "../../devices/x/block/sdb", which also resolves inside
    // the testbed's folder.
    const std::string target = "../.." + diskPath.substr(std::string("/sys").size());
    if (::symlink(target.c_str(), link.c_str()) != 0)
        throw std::runtime_error("cannot link " + link);
}
