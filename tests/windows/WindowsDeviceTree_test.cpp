#include "ConnectionState.h"
#include "DeviceWalk.h"
#include "FakeConfigManager.h"
#include "RecordingTraceSink.h"
#include "WinDevicePlatform.h"
#include "WindowsDeviceTree.h"

#include <gtest/gtest.h>

namespace {

using Device = FakeConfigManager::Device;

constexpr const char* kTarget = "USB\\VID_0416&PID_B190\\5&1A2B3C&0&2";
constexpr const char* kTargetDisk = "USBSTOR\\DISK&VEN_QUOR&PROD_BOOT&REV_1.00\\7&2F1&0&5&1A2B3C&0&2&0";
constexpr const char* kVolumeManager = "ROOT\\VOLMGR\\0000";

// A volume below the volume manager, as Windows lays them out: a disk reaches it only through its
// removal relations.
Device Volume(const std::string& number)
{
    return {"STORAGE\\VOLUME\\_??_USBSTOR#DISK#" + number, kVolumeManager, false, "", "Generic volume",
            {"\\\\?\\STORAGE#VOLUME#_??_USBSTOR#DISK#" + number + "#{53f5630d-b6bf-11d0-94f2-00a0c91efb8b}"}, {}};
}

std::string MountPoint(const std::string& number)
{
    return "\\\\?\\STORAGE#VOLUME#_??_USBSTOR#DISK#" + number + "#{53f5630d-b6bf-11d0-94f2-00a0c91efb8b}\\";
}

std::string VolumeName(const std::string& number)
{
    return "\\\\?\\Volume{" + number + "-0000-0000-0000-000000000000}\\";
}

// A USB mass-storage device with its disk below it and the disk's volumes.
std::vector<Device> UsbStorage(const std::string& usbId, const std::string& diskId, const std::string& name,
                               const std::vector<std::string>& volumes)
{
    std::vector<Device> devices{{usbId, "USB\\ROOT_HUB30\\4&1", true, name, "USB Mass Storage Device", {}, {}},
                                {diskId, usbId, false, "", "Disk drive", {}, {}}};
    for (const std::string& volume : volumes) {
        devices[1].removalRelations.push_back("STORAGE\\VOLUME\\_??_USBSTOR#DISK#" + volume);
        devices.push_back(Volume(volume));
    }
    return devices;
}

struct TreeCase {
    const char* name;
    std::vector<Device> devices;
    std::map<std::string, std::string> mountPoints;  // drive roots and volume mount points
    std::vector<std::string> letters;
    std::vector<std::string> labels;
    bool stubChildren = false;
    bool childIsSelf = false;
};

std::vector<Device> Join(std::vector<Device> first, const std::vector<Device>& second)
{
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

std::map<std::string, std::string> Drives(const std::vector<std::pair<std::string, std::string>>& letterToVolume)
{
    std::map<std::string, std::string> names;
    names["C:\\"] = VolumeName("C0");
    for (const auto& [letter, volume] : letterToVolume) {
        names[letter + ":\\"] = VolumeName(volume);
        names[MountPoint(volume)] = VolumeName(volume);
    }
    return names;
}

std::vector<TreeCase> Cases()
{
    const auto stick = UsbStorage("USB\\VID_0781&PID_5567\\4C53", "USBSTOR\\DISK&VEN_SANDISK\\4C53&0", "Memory Stick",
                                  {"51"});
    const auto target = UsbStorage(kTarget, kTargetDisk, "", {"71"});
    const auto targetTwoVolumes = UsbStorage(kTarget, kTargetDisk, "", {"71", "72"});
    const auto sibling = UsbStorage("USB\\VID_0416&PID_5011\\0001", "USBSTOR\\DISK&VEN_QUOR&PROD_OTHER\\0001&0",
                                    "Other Quor device", {"61"});
    return {
        {"Stick", stick, Drives({{"F", "51"}}), {}, {"Memory Stick"}},
        {"TargetWithOneVolume", target, Drives({{"E", "71"}}), {"E:"}, {"USB Mass Storage Device - Drive (E:)"}},
        {"TargetWithTwoVolumes", targetTwoVolumes, Drives({{"E", "71"}, {"G", "72"}}), {"E:", "G:"},
         {"USB Mass Storage Device - Drive (E:,G:)"}},
        {"OneVolumeUnderTwoLetters", target, Drives({{"E", "71"}, {"H", "71"}}), {"E:", "H:"},
         {"USB Mass Storage Device - Drive (E:,H:)"}},
        {"AnotherProductOfTheVendor", sibling, Drives({{"F", "61"}}), {}, {"Other Quor device"}},
        // The list is shared: a device named after the target lists the target's letters too.
        {"StickAfterTheTarget", Join(target, stick), Drives({{"E", "71"}, {"F", "51"}}), {"E:"},
         {"USB Mass Storage Device - Drive (E:)", "Memory Stick - Drive (E:)"}},
        {"ChildQueriesClaimSuccessWithoutAnAnswer", target, Drives({{"E", "71"}}), {}, {"USB Mass Storage Device"},
         true},
        {"ChildQueriesAnswerTheNodeItself", target, Drives({{"E", "71"}}), {}, {"USB Mass Storage Device"}, false,
         true},
    };
}

class WindowsWalk : public testing::TestWithParam<TreeCase> {};

TEST_P(WindowsWalk, FindsTheTargetsDrivesAndNothingElse)
{
    const TreeCase& c = GetParam();
    auto api = std::make_unique<FakeConfigManager>(c.devices, c.mountPoints);
    api->stubChildren = c.stubChildren;
    api->childIsSelf = c.childIsSelf;
    WinDevicePlatform platform(std::move(api));
    RecordingTraceSink trace;
    DeviceWalk walk(platform, trace);

    walk.FindDeviceDrives(TargetDeviceId(kTargetProductId));

    EXPECT_EQ(walk.g_driveLetters, c.letters);
    std::vector<std::string> labels;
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
    ASSERT_EQ(usb.size(), 1u);
    EXPECT_EQ(usb[0]->instanceId, kTarget);
    EXPECT_EQ(usb[0]->serial, "") << "an ID Windows made up is no serial number";
    const DeviceNode* drive = tree.Find(Volume("71").id + "\\E:");
    ASSERT_NE(drive, nullptr);
    EXPECT_TRUE(drive->IsCommandNode());
    EXPECT_EQ(drive->devNode, "E:");
    EXPECT_EQ(drive->parentKey, Volume("71").id);
    EXPECT_EQ(tree.Find(Volume("71").id)->parentKey, kTargetDisk) << "reached through the disk's removal relations";
}

TEST(WindowsTree, ASerialNumberIsTheLastPartOfTheUsbDevicesId)
{
    FakeConfigManager api(UsbStorage("USB\\VID_0416&PID_B190\\QB190A0001", kTargetDisk, "", {}), Drives({}));
    const DeviceTree tree = BuildWindowsDeviceTree(api);
    ASSERT_EQ(tree.UsbDevices().size(), 1u);
    EXPECT_EQ(tree.UsbDevices()[0]->serial, "QB190A0001");
}

// A list that cannot be had, or a system without any device: an empty tree, no letters.
TEST(WindowsTree, RealSystemUnderTestAnswersWithoutHanging)
{
    WinDevicePlatform platform;
    const DeviceTree tree = platform.Scan();
    for (const DeviceNode& node : tree.Nodes())
        if (node.IsDrive()) {
            EXPECT_EQ(node.devNode.size(), 2u) << node.key;
        }
}

}  // namespace
