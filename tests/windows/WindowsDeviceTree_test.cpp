/*
 * Checks how the Windows device tree is built from configuration manager answers and how the walk
 * over it finds the target's drive letters. Most tests describe devices in a table, hand it to a
 * FakeConfigManager together with a map of mount points to volume names, and look at the resulting
 * tree or at the walk's letters and trace. A letter belongs to a volume when the drive root and
 * the volume's mount point have the same volume name. Two tests near the end ask the running
 * system instead, for its removable devices or its volume names.
 */
#include "device/ConnectionState.h"
#include "device/DeviceWalk.h"
#include "platform/windows/ConfigManagerWin.h"
#include "platform/windows/WinDevicePlatform.h"
#include "platform/windows/WindowsDeviceTree.h"
#include "tests/support/RecordingTraceSink.h"
#include "tests/windows/FakeConfigManager.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using Device = FakeConfigManager::Device;

// The last part holds ampersands, which marks an ID made up by Windows; the tree must not take it
// for a serial number.
constexpr const char* kTarget = "USB\\VID_0416&PID_B190\\5&1A2B3C&0&2";
constexpr const char* kTargetDisk = "USBSTOR\\DISK&VEN_QUOR&PROD_BOOT&REV_1.00\\7&2F1&0&5&1A2B3C&0&2&0";
constexpr const char* kVolumeManager = "ROOT\\VOLMGR\\0000";

// A volume below the volume manager, as Windows lays them out: a disk reaches it only through its
// removal relations.
Device Volume(const std::string& number)
{
    // The ID, this interface path and the text in MountPoint() are built from the same number.
    // They have to change together, or a volume no longer matches its drive letter.
    return {"STORAGE\\VOLUME\\_??_USBSTOR#DISK#" + number,
            kVolumeManager,
            false,
            "",
            "Generic volume",
            {"\\\\?\\STORAGE#VOLUME#_??_USBSTOR#DISK#" + number + "#{53f5630d-b6bf-11d0-94f2-00a0c91efb8b}"},
            {},
            {}};
}

std::string MountPoint(const std::string& number)
{
    // The interface path from Volume() with a backslash added, since Windows takes a mount point
    // with one at its end when asked for the volume's name.
    return "\\\\?\\STORAGE#VOLUME#_??_USBSTOR#DISK#" + number + "#{53f5630d-b6bf-11d0-94f2-00a0c91efb8b}\\";
}

std::string VolumeName(const std::string& number)
{
    // Number 71 gives a name that starts with "\\?\Volume{71-0000". It is no proper GUID, which
    // does no harm because the fake names only have to be equal or different.
    return "\\\\?\\Volume{" + number + "-0000-0000-0000-000000000000}\\";
}

// A USB mass-storage device with its disk below it and the disk's volumes.
std::vector<Device> UsbStorage(const std::string& usbId, const std::string& diskId, const std::string& name,
                               const std::vector<std::string>& volumes)
{
    // Callers rely on this order: the USB device is at index 0, where tests set the location, and
    // the disk at index 1, where they set the removal relations. Volumes follow.
    std::vector<Device> devices{{usbId, "USB\\ROOT_HUB30\\4&1", true, name, "USB Mass Storage Device", {}, {}, {}},
                                {diskId, usbId, false, "", "Disk drive", {}, {}, {}}};
    for (const std::string& volume : volumes) {
        // This entry is the sole link from disk to volume, because Volume() names the volume
        // manager as the parent.
        devices[1].removalRelations.push_back("STORAGE\\VOLUME\\_??_USBSTOR#DISK#" + volume);
        devices.push_back(Volume(volume));
    }
    return devices;
}

// One row of the walk test: the devices and volume names fed in, then the letters and labels
// expected out. The two flags make the fake answer child queries wrongly.
struct TreeCase {
    const char* name;
    std::vector<Device> devices;
    std::map<std::string, std::string> mountPoints;  // drive roots and volume mount points
    std::vector<std::string> letters;
    std::vector<std::string> labels;
    // The child query reports success but gives no node; the walk must still name the device and
    // find no letters.
    bool stubChildren = false;
    // A child that is the node itself would send a careless walk round for ever.
    bool childIsSelf = false;
};

std::vector<Device> Join(std::vector<Device> first, const std::vector<Device>& second)
{
    // Keeps the order, so the first list's devices are met first; the case with the stick after
    // the target depends on it.
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

std::map<std::string, std::string> Drives(const std::vector<std::pair<std::string, std::string>>& letterToVolume)
{
    std::map<std::string, std::string> names;
    // Present in each table with a volume no fake device owns, so a walk that took letters without
    // comparing volumes would report C: and fail.
    names["C:\\"] = VolumeName("C0");
    for (const auto& [letter, volume] : letterToVolume) {
        names[letter + ":\\"] = VolumeName(volume);
        names[MountPoint(volume)] = VolumeName(volume);
    }
    return names;
}

std::vector<TreeCase> Cases()
{
    const auto stick =
        UsbStorage("USB\\VID_0781&PID_5567\\4C53", "USBSTOR\\DISK&VEN_SANDISK\\4C53&0", "Memory Stick", {"51"});
    // The empty name makes the expected label fall back on the description, "USB Mass Storage
    // Device".
    const auto target = UsbStorage(kTarget, kTargetDisk, "", {"71"});
    const auto targetTwoVolumes = UsbStorage(kTarget, kTargetDisk, "", {"71", "72"});
    // Same vendor number as the target but product 5011 instead of B190, so matching by vendor
    // alone would wrongly give it the letter F:.
    const auto sibling = UsbStorage("USB\\VID_0416&PID_5011\\0001", "USBSTOR\\DISK&VEN_QUOR&PROD_OTHER\\0001&0",
                                    "Other Quor device", {"61"});
    return {
        {"Stick", stick, Drives({{"F", "51"}}), {}, {"Memory Stick"}},
        {"TargetWithOneVolume", target, Drives({{"E", "71"}}), {"E:"}, {"USB Mass Storage Device - Drive (E:)"}},
        {"TargetWithTwoVolumes",
         targetTwoVolumes,
         Drives({{"E", "71"}, {"G", "72"}}),
         {"E:", "G:"},
         {"USB Mass Storage Device - Drive (E:,G:)"}},
        {"OneVolumeUnderTwoLetters",
         target,
         Drives({{"E", "71"}, {"H", "71"}}),
         {"E:", "H:"},
         {"USB Mass Storage Device - Drive (E:,H:)"}},
        {"AnotherProductOfTheVendor", sibling, Drives({{"F", "61"}}), {}, {"Other Quor device"}},
        // The list is shared: a device named after the target lists the target's letters too.
        {"StickAfterTheTarget",
         Join(target, stick),
         Drives({{"E", "71"}, {"F", "51"}}),
         {"E:"},
         {"USB Mass Storage Device - Drive (E:)", "Memory Stick - Drive (E:)"}},
        {"ChildQueriesClaimSuccessWithoutAnAnswer",
         target,
         Drives({{"E", "71"}}),
         {},
         {"USB Mass Storage Device"},
         true},
        {"ChildQueriesAnswerTheNodeItself",
         target,
         Drives({{"E", "71"}}),
         {},
         {"USB Mass Storage Device"},
         false,
         true},
    };
}

class WindowsWalk : public testing::TestWithParam<TreeCase> {};

TEST_P(WindowsWalk, FindsTheTargetsDrivesAndNothingElse)
{
    const TreeCase& c = GetParam();
    auto api = std::make_unique<FakeConfigManager>(c.devices, c.mountPoints);
    // Both flags are set before the platform takes ownership of the fake, since the pointer is
    // empty after the move.
    api->stubChildren = c.stubChildren;
    api->childIsSelf = c.childIsSelf;
    WinDevicePlatform platform(std::move(api));
    RecordingTraceSink trace;
    DeviceWalk walk(platform, trace);

    walk.FindDeviceDrives(TargetDeviceId(kTargetProductId));

    EXPECT_EQ(walk.g_driveLetters, c.letters);
    std::vector<std::string> labels;
    // The prefix is 18 characters long and one closing character is dropped as well. A line for
    // "Memory Stick" has 18 + 12 + 1 = 31 characters, and 31 - 19 leaves the 12 of the name.
    for (const std::string& line : trace.Lines())
        if (line.rfind("Device Descriptor ", 0) == 0)
            labels.push_back(line.substr(18, line.size() - 19));
    EXPECT_EQ(labels, c.labels);
}

INSTANTIATE_TEST_SUITE_P(FakeTrees, WindowsWalk, testing::ValuesIn(Cases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WindowsTree, DrivesAreCommandNodesBelowTheVolume)
{
    FakeConfigManager api(UsbStorage(kTarget, kTargetDisk, "", {"71"}), Drives({{"E", "71"}}));
    const DeviceTree tree = BuildWindowsDeviceTree(api);
    const auto usb = tree.UsbDevices();
    // An assertion rather than an expectation, because the next lines read the first element.
    ASSERT_EQ(usb.size(), 1u);
    EXPECT_EQ(usb[0]->instanceId, kTarget);
    EXPECT_EQ(usb[0]->serial, "") << "an ID Windows made up is no serial number";
    // A drive's key is its volume's ID, a backslash and the letter with its colon.
    const DeviceNode* drive = tree.Find(Volume("71").id + "\\E:");
    ASSERT_NE(drive, nullptr);
    EXPECT_TRUE(drive->IsCommandNode());
    EXPECT_EQ(drive->devNode, "E:");
    EXPECT_EQ(drive->parentKey, Volume("71").id);
    // The parent is the disk even though the table puts the volume under the volume manager.
    // Without that change of parent the drive would not lie below its USB device.
    EXPECT_EQ(tree.Find(Volume("71").id)->parentKey, kTargetDisk) << "reached through the disk's removal relations";
}

// An operation is bound to the port its transmitter is plugged into: on Windows the USB device's
// location, which stays when the loader reports another serial number (a new instance ID); the
// instance ID only where the system names no location.
TEST(WindowsTree, ACommandNodesPortIsItsUsbDevicesLocation)
{
    constexpr const char* kLocation = "PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(2)";
    // Builds a tree from the devices with volume 71 as E: and returns the port recorded for E:, or
    // "(none)" when there is none. The drive table is the same on each call, so a different result
    // comes from the devices alone.
    const auto portOfE = [](std::vector<Device> devices) {
        FakeConfigManager api(std::move(devices), Drives({{"E", "71"}}));
        const auto ports = CommandNodePorts(BuildWindowsDeviceTree(api));
        const auto found = ports.find("E:");
        return found == ports.end() ? std::string("(none)") : found->second;
    };
    auto bootRom = UsbStorage(kTarget, kTargetDisk, "", {"71"});
    bootRom[0].location = kLocation;
    // Same disk and volume as above, but another instance ID for the USB device.
    auto loader = UsbStorage("USB\\VID_0416&PID_B190\\QB190A0001", kTargetDisk, "", {"71"});
    loader[0].location = kLocation;
    EXPECT_EQ(portOfE(bootRom), kLocation);
    EXPECT_EQ(portOfE(loader), kLocation) << "the same port after the instance ID changed";
    EXPECT_EQ(portOfE(UsbStorage(kTarget, kTargetDisk, "", {"71"})), kTarget) << "no location: the instance ID";
}

TEST(WindowsTree, ASerialNumberIsTheLastPartOfTheUsbDevicesId)
{
    // No volumes are needed here, as the serial number comes from the USB device's ID alone: the
    // text after the last backslash, which has no ampersands, unlike the one in kTarget.
    FakeConfigManager api(UsbStorage("USB\\VID_0416&PID_B190\\QB190A0001", kTargetDisk, "", {}), Drives({}));
    const DeviceTree tree = BuildWindowsDeviceTree(api);
    ASSERT_EQ(tree.UsbDevices().size(), 1u);
    EXPECT_EQ(tree.UsbDevices()[0]->serial, "QB190A0001");
}

// The system's own list of removable devices can be had, and the walk over it ends with one USB
// device for each removable USB device in it (under Wine: none).
TEST(WindowsTree, TheSystemsOwnTreeIsWalkedToItsEnd)
{
    ConfigManagerWin system;
    std::vector<std::string> removable;
    ASSERT_TRUE(system.RemovableDevices(removable)) << "the setup services gave no list";
    // The list may hold other kinds of devices, such as disks, so only IDs that begin with the USB
    // prefix are counted.
    const auto usb = std::count_if(removable.begin(), removable.end(),
                                   [](const std::string& id) { return id.rfind("USB\\", 0) == 0; });
    WinDevicePlatform platform;
    // The system is asked a second time here, so a device plugged in or pulled out between the two
    // calls makes the numbers differ.
    EXPECT_EQ(platform.Scan().UsbDevices().size(), static_cast<std::size_t>(usb));
}

// The device tree from the table, the volume names from the system: what Windows (or Wine) answers
// for the mount points the walk asks about.
class SystemVolumeNames final : public ConfigManagerApi {
public:
    explicit SystemVolumeNames(FakeConfigManager tree) : m_tree(std::move(tree)) {}

    bool RemovableDevices(std::vector<std::string>& ids) override { return m_tree.RemovableDevices(ids); }
    // Node handles are handed out by the table and mean something only there, so every query that
    // takes or returns one has to go to m_tree.
    unsigned LocateDevNode(DevInst* node, const std::string& id) override { return m_tree.LocateDevNode(node, id); }
    unsigned GetChild(DevInst* child, DevInst node) override { return m_tree.GetChild(child, node); }
    unsigned GetSibling(DevInst* sibling, DevInst node) override { return m_tree.GetSibling(sibling, node); }
    unsigned GetDeviceId(DevInst node, std::string& id) override { return m_tree.GetDeviceId(node, id); }
    std::string Location(DevInst node) override { return m_tree.Location(node); }
    std::string FriendlyName(DevInst node) override { return m_tree.FriendlyName(node); }
    std::string Description(DevInst node) override { return m_tree.Description(node); }
    std::vector<std::string> VolumeInterfaces(const std::string& id) override { return m_tree.VolumeInterfaces(id); }
    std::vector<std::string> RemovalRelations(const std::string& id) override { return m_tree.RemovalRelations(id); }
    // The one question passed to the real system.
    std::string VolumeName(const std::string& mountPoint) override { return m_system.VolumeName(mountPoint); }

private:
    FakeConfigManager m_tree;
    ConfigManagerWin m_system;
};

// A target whose volume is the one the system mounts as C: gets the drive C:, and no other, from
// the system's answers for every letter. Windows names a volume by its interface's path too; Wine
// only by a drive's root, which the table therefore gives as the volume's path.
TEST(WindowsTree, TheSystemsVolumeNamesGiveATargetItsDriveLetter)
{
    const std::string systemVolume = ConfigManagerWin().VolumeName("C:\\");
    // Stops here when the system gives no usable name for C:, since the checks below would then
    // fail for a reason that has nothing to do with the tree.
    ASSERT_EQ(systemVolume.rfind("\\\\?\\Volume{", 0), 0u) << "C: has no volume name here: \"" << systemVolume << "\"";
    std::vector<Device> devices = UsbStorage(kTarget, kTargetDisk, "", {});
    const std::string volume = "STORAGE\\VOLUME\\SYSTEM";
    // UsbStorage() was called without volumes, so the disk's link to this volume is made by hand;
    // without it the volume would not be reached.
    devices[1].removalRelations = {volume};
    devices.push_back({volume, kVolumeManager, false, "", "Generic volume", {"C:"}, {}, {}});
    // The fake gets an empty map of names, as its VolumeName() is not asked.
    SystemVolumeNames api(FakeConfigManager(devices, {}));
    const DeviceTree tree = BuildWindowsDeviceTree(api);

    std::vector<std::string> drives;
    // Collects each drive in the tree and not just C:, so a letter wrongly matched to the volume
    // shows up as an extra entry.
    for (const DeviceNode& node : tree.Nodes())
        if (node.IsDrive())
            drives.push_back(node.devNode);
    EXPECT_EQ(drives, std::vector<std::string>{"C:"});
    ASSERT_NE(tree.Find(volume + "\\C:"), nullptr);
    EXPECT_TRUE(tree.Find(volume + "\\C:")->IsCommandNode());
}

}  // namespace
