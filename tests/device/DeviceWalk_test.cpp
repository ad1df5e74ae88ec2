/*
 * Tests the walk that picks the target's nodes out of a device tree, using a tree built by a fake
 * platform, together with the id and ordering helpers. A walk first traces the instance ids of the
 * USB devices, then one label for each, and gathers the matching nodes in g_driveLetters. The
 * tests compare that list and the traced lines, so Walk has to run before the trace is read.
 */
#include "device/DeviceWalk.h"
#include "tests/device/FakePlatform.h"
#include "tests/support/RecordingTraceSink.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Nodes = std::vector<std::string>;
constexpr const char* kTargetId = "USB\\VID_0416&PID_B190";

struct DeviceWalkTest : testing::Test {
    Nodes Walk()
    {
        // Emptied first, so that the returned list holds just what this walk collected.
        walk.g_driveLetters.clear();
        // The result is 0 even when nothing matches; what was found can be told only from the
        // list.
        EXPECT_EQ(walk.FindDeviceDrives(kTargetId), 0);
        return walk.g_driveLetters;
    }

    FakePlatform platform;
    RecordingTraceSink trace;
    // Declared after platform and trace because it is constructed from them, and members are
    // initialised in declaration order.
    DeviceWalk walk{platform, trace};
};

TEST_F(DeviceWalkTest, NoUsbDeviceWritesNothingAndFindsNothing)
{
    EXPECT_TRUE(Walk().empty());
    EXPECT_TRUE(trace.Lines().empty());
    EXPECT_TRUE(walk.g_removableDevices.empty());
}

TEST_F(DeviceWalkTest, LabelsShareTheListOfEveryNodeCollectedSoFar)
{
    platform.AddUsb("1-1", "0781", "5567", {"/dev/sg0"}, "Stick");
    platform.AddUsb("1-2", "0416", "b190", {"/dev/sg1"}, "Boot Device");
    platform.AddUsb("1-3", "046d", "c52b", {}, "Receiver");

    EXPECT_EQ(Walk(), Nodes{"/dev/sg1"});
    // The suffix shows the list as it stands when the label is written. The stick comes before any
    // match and has none, while the receiver, which has no node of its own, still shows sg1 from
    // the device before it.
    EXPECT_EQ(trace.Lines(), (std::vector<std::string>{
                                 "Instance id USB\\VID_0781&PID_5567\\S1-1\n\n",
                                 "Instance id USB\\VID_0416&PID_B190\\S1-2\n\n",
                                 "Instance id USB\\VID_046D&PID_C52B\\S1-3\n\n",
                                 "Device Descriptor Stick\n",
                                 "Device Descriptor Boot Device - Drive (sg1)\n",
                                 "Device Descriptor Receiver - Drive (sg1)\n",
                             }));
    EXPECT_TRUE(walk.g_removableDevices.empty()) << "the list lives for one walk only";
}

// The name becomes part of the test's name, so it may hold only letters, digits and underscores.
struct MatchCase {
    const char* name;
    const char* vid;
    const char* pid;
    Nodes nodes;
    Nodes expected;
};

class DeviceWalkMatchTest : public DeviceWalkTest, public testing::WithParamInterface<MatchCase> {};

TEST_P(DeviceWalkMatchTest, CollectsOnlyTheTargetsNodesInNameOrder)
{
    const MatchCase& c = GetParam();
    platform.AddUsb("1-1", c.vid, c.pid, c.nodes);
    EXPECT_EQ(Walk(), c.expected);
}

// Vendor and product must both match, in either letter case. The unreadable identity turns into
// VID_0000&PID_0000 and so matches nothing, and sg2 comes before sg10 because numbers are compared
// by value.
INSTANTIATE_TEST_SUITE_P(
    Devices, DeviceWalkMatchTest,
    testing::Values(MatchCase{"Target", "0416", "b190", {"/dev/sg1"}, {"/dev/sg1"}},
                    MatchCase{"TargetUpperCase", "0416", "B190", {"/dev/sg1"}, {"/dev/sg1"}},
                    MatchCase{
                        "TwoNodesNameOrder", "0416", "b190", {"/dev/sg10", "/dev/sg2"}, {"/dev/sg2", "/dev/sg10"}},
                    MatchCase{"SameVendorOtherProduct", "0416", "b191", {"/dev/sg1"}, {}},
                    MatchCase{"OtherVendor", "0781", "b190", {"/dev/sg1"}, {}},
                    MatchCase{"UnreadableIdentity", "zz", "", {"/dev/sg1"}, {}},
                    MatchCase{"TargetWithoutNode", "0416", "b190", {}, {}}),
    [](const testing::TestParamInfo<MatchCase>& info) { return std::string(info.param.name); });

TEST_F(DeviceWalkTest, ADeviceBelowAHubIsWalkedOnlyInItsOwnTurn)
{
    // The returned key is passed as the parent of the next device, which puts that device below
    // the hub in the tree.
    const std::string hub = platform.AddUsb("1-1", "05e3", "0608", {}, "Hub");
    platform.AddUsb("1-1.2", "0416", "b190", {"/dev/sg3"}, "Boot Device", hub);

    EXPECT_EQ(Walk(), Nodes{"/dev/sg3"}) << "once, not again through the hub";
    const std::vector<std::string> lines = trace.Lines();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[2], "Device Descriptor Hub\n");
    EXPECT_EQ(lines[3], "Device Descriptor Boot Device - Drive (sg3)\n");
}

TEST_F(DeviceWalkTest, NodesOfSeveralTargetsFollowTheWalkOrder)
{
    platform.AddUsb("1-1", "0416", "b190", {"/dev/sg4"});
    platform.AddUsb("1-2", "0781", "5567", {"/dev/sg5"});
    platform.AddUsb("1-3", "0416", "b190", {"/dev/sg1", "/dev/sg2"});
    // Sorting stays within one device: sg4 keeps its place before sg1 because its device is walked
    // first.
    EXPECT_EQ(Walk(), (Nodes{"/dev/sg4", "/dev/sg1", "/dev/sg2"}));
}

TEST_F(DeviceWalkTest, LabelNameFallsBackToDescriptionThenDeviceAndIsCut)
{
    const std::string reader = platform.AddUsb("1-1", "1234", "0001", {});
    for (DeviceNode& node : platform.nodes)
        if (node.key == reader)
            node.description = "Card Reader";
    platform.AddUsb("1-2", "1234", "0002", {});
    // The label is cut after the drive suffix has been added: of 250 letters 199 remain, and " -
    // Drive (sg1)" is lost with the rest.
    platform.AddUsb("1-3", "0416", "b190", {"/dev/sg1"}, std::string(250, 'N'));
    Walk();
    const std::vector<std::string> lines = trace.Lines();
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[3], "Device Descriptor Card Reader\n");
    EXPECT_EQ(lines[4], "Device Descriptor Device\n");
    EXPECT_EQ(lines[5], "Device Descriptor " + std::string(199, 'N') + "\n");
}

struct IdCase {
    bool before;
    const char* id;
    bool after;
};

TEST_F(DeviceWalkTest, MatchDeviceIdFollowsOnlyUsbLevelIds)
{
    walk.FindDeviceDrives(kTargetId);  // sets the prefix
    // An id at USB level decides the flag anew, and any other id leaves it as it was, so nodes
    // below a device inherit its match. A bare "USB" is not yet such an id, but "USB\VID_0416" is.
    const IdCase cases[] = {
        {false, "USB\\VID_0416&PID_B190\\0001", true},
        {false, "usb\\vid_0416&pid_b190\\abc", true},
        {false, "USB\\VID_0416&PID_B190", true},
        {true, "USB\\VID_0416&PID_B191\\0001", false},
        {true, "USB\\VID_0416", false},  // shorter than the prefix
        {true, "/sys/devices/pci/usb1/1-1/1-1:1.0", true},  // not USB level: inherits
        {false, "/sys/devices/pci/usb1/1-1/1-1:1.0", false},
        {true, "USB", true},
        {true, "", true},
    };
    for (const IdCase& c : cases) {
        // Set by hand for each case, because the flag carries over from one id to the next.
        walk.g_bDeviceMatched = c.before;
        walk.MatchDeviceId(c.id);
        EXPECT_EQ(walk.g_bDeviceMatched, c.after) << c.id << " after " << c.before;
    }
}

// Short numbers are padded to four digits, so "b19" becomes 0B19. Text that is not hexadecimal, an
// empty string and a value above FFFF all become 0000. The serial keeps its letter case.
TEST(DeviceTreeText, UsbInstanceIdIsUpperCaseHexadecimal)
{
    EXPECT_EQ(UsbInstanceId("0416", "b190", "abc1"), "USB\\VID_0416&PID_B190\\abc1");
    EXPECT_EQ(UsbInstanceId("416", "b19", "1-1"), "USB\\VID_0416&PID_0B19\\1-1");
    EXPECT_EQ(UsbInstanceId("zz", "b190", "x"), "USB\\VID_0000&PID_B190\\x");
    EXPECT_EQ(UsbInstanceId("10000", "", "x"), "USB\\VID_0000&PID_0000\\x");
}

// Runs of digits compare as numbers, so 2 comes before 10, while an earlier difference in letters
// decides first, as in sg1 and sh0. Equal names give false, as a strict ordering for sorting
// requires.
TEST(DeviceTreeText, NaturalOrderComparesNumbersByValue)
{
    EXPECT_TRUE(NaturalLess("sg2", "sg10"));
    EXPECT_FALSE(NaturalLess("sg10", "sg2"));
    EXPECT_TRUE(NaturalLess("sg", "sg1"));
    EXPECT_TRUE(NaturalLess("sg1", "sh0"));
    EXPECT_FALSE(NaturalLess("sg1", "sg1"));
    EXPECT_TRUE(NaturalLess("6:0:0:2", "6:0:0:10"));
}

}  // namespace
