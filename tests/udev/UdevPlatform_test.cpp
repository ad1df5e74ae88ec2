/*
 * Runs the libudev platform against a mocked USB tree and checks what is built on it: the device
 * walk and target list, SG_IO transfers in both directions, detection, and hotplug. Plugging a
 * layout creates its nodes, and Answer ties one of them to the simulated transmitter, which the
 * platform then finds and opens by its path. Results are read from the recorded trace and controls
 * and from the transmitter's own memory and command log. A monitor has to exist before a device is
 * plugged in, or the arrival is missed.
 */
#include "boot/SendBootCommand.h"
#include "boot/daverivur.h"
#include "device/DeviceWalk.h"
#include "device/TargetDetector.h"
#include "device/TargetList.h"
#include "dialog/ControlIds.h"
#include "dialog/DialogObserver.h"
#include "platform/linux/UdevDevicePlatform.h"
#include "platform/linux/UdevMonitor.h"
#include "session/Format.h"
#include "session/VirtualClock.h"
#include "tests/support/RecordingControlMap.h"
#include "tests/support/RecordingTraceSink.h"
#include "tests/support_umockdev/MockDeviceTree.h"
#include "tests/support_umockdev/PrivateUdevDatabase.h"

#include <gtest/gtest.h>

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <numeric>

namespace {

using Strings = std::vector<std::string>;

const MassStorageLayout kStick{"1-1", "0781", "5567", "STICK1", "Cruzer", {0}};
const MassStorageLayout kTarget{"1-2", "0416", "b190", "A1", "Boot Device", {1}};
// Same vendor as the target and a product id one higher, so a match on the vendor alone would show
// up as an extra node.
const MassStorageLayout kOtherProduct{"1-3", "0416", "b191", "C3", "Other", {2}};
// One USB device with two nodes, /dev/sg3 and /dev/sg4, and a serial in lower case, which has to
// come through unchanged.
const MassStorageLayout kTwinTarget{"1-4", "0416", "b190", "b2lower", "Boot Device", {3, 4}};

struct UdevPlatformTest : testing::Test {
    // The destructor's body runs before any member is destroyed, so a job that is still running
    // finds the tree, the trace and the controls alive.
    ~UdevPlatformTest() override { session.WaitForJobs(); }

    [[nodiscard]] std::string RecordPath() const { return tree.RootDir() + "/config/Ferrocopy/device.ini"; }
    // Compares whole entries, so the argument needs its trailing newline: "CompanyID =5a" without
    // it would count 0.
    [[nodiscard]] int TraceCount(const std::string& line) const
    {
        const auto lines = trace.Lines();
        return static_cast<int>(std::count(lines.begin(), lines.end(), line));
    }

    // Comes before platform, so the mocked tree stands when the platform is constructed and is
    // taken down after it.
    MockDeviceTree tree;
    UdevDevicePlatform platform;
    VirtualClock clock;
    RecordingControlMap controls;
    DialogObserver observer{controls};
    RecordingTraceSink trace;
    std::shared_ptr<SimulatedTransmitter> target = std::make_shared<SimulatedTransmitter>(clock);
    // Built from observer, trace and clock, so it is declared after them and destroyed first.
    TargetSession session{observer, trace, clock};
};

TEST_F(UdevPlatformTest, WalkFindsOnlyTheTargetsNodes)
{
    tree.Plug(kStick);
    tree.Plug(kTarget);
    tree.Plug(kOtherProduct);
    tree.Plug(kTwinTarget);
    DeviceWalk walk(platform, trace);

    walk.FindDeviceDrives("USB\\VID_0416&PID_B190");

    // sg0 (the stick) and sg2 (the other product) are left out; the twin contributes both of its
    // nodes.
    EXPECT_EQ(walk.g_driveLetters, (Strings{"/dev/sg1", "/dev/sg3", "/dev/sg4"}));
    // All instance ids are traced first, then the descriptors. The list in brackets is what has
    // been gathered so far, not the drives of that device: "Other" still shows sg1, which belongs
    // to the target before it.
    EXPECT_EQ(trace.Lines(), (Strings{
                                 "Instance id USB\\VID_1D6B&PID_0002\\usb1\n\n",
                                 "Instance id USB\\VID_0781&PID_5567\\STICK1\n\n",
                                 "Instance id USB\\VID_0416&PID_B190\\A1\n\n",
                                 "Instance id USB\\VID_0416&PID_B191\\C3\n\n",
                                 "Instance id USB\\VID_0416&PID_B190\\b2lower\n\n",
                                 "Device Descriptor xHCI Host Controller\n",
                                 "Device Descriptor Cruzer\n",
                                 "Device Descriptor Boot Device - Drive (sg1)\n",
                                 "Device Descriptor Other - Drive (sg1)\n",
                                 "Device Descriptor Boot Device - Drive (sg1,sg3,sg4)\n",
                             }));
}

TEST_F(UdevPlatformTest, ScanSeesTheKernelsLayout)
{
    tree.Plug(kTarget);
    const DeviceTree scan = platform.Scan();

    const auto sg = std::find_if(scan.Nodes().begin(), scan.Nodes().end(),
                                 [](const DeviceNode& node) { return node.IsGenericScsiNode(); });
    ASSERT_NE(sg, scan.Nodes().end());
    EXPECT_EQ(sg->devNode, "/dev/sg1");
    // Up from the node: SCSI device, target, host, interface, USB device.
    const DeviceNode* node = &*sg;
    Strings chain;
    while ((node = scan.Find(node->parentKey)) != nullptr)
        chain.push_back(node->devType);
    // The second usb_device is the root hub usb1. Nothing is found above it, which ends the loop.
    EXPECT_EQ(chain, (Strings{"scsi_device", "scsi_target", "scsi_host", "usb_interface", "usb_device", "usb_device"}));
}

TEST_F(UdevPlatformTest, ListTargetNodesNamesNodesAndSerials)
{
    tree.Plug(kStick);
    tree.Plug(kTarget);
    tree.Plug(kTwinTarget);

    const std::vector<TargetNodeInfo> targets = ListTargetNodes(platform);

    // One entry per node, not per device: sg1 from the target, then sg3 and sg4 from the twin.
    // Index 2 is therefore the twin's second node, which carries the serial of the USB device it
    // shares with sg3.
    ASSERT_EQ(targets.size(), 3u);
    EXPECT_EQ(targets[0].nodePath, "/dev/sg1");
    EXPECT_EQ(targets[0].serial, "A1");
    EXPECT_EQ(targets[2].nodePath, "/dev/sg4");
    EXPECT_EQ(targets[2].serial, "b2lower");
    EXPECT_NE(targets[2].usbKey.find("/usb1/1-4"), std::string::npos);
}

// The kernel makes a node before udev has applied the rules (and with them the user's access): only
// what udev has finished with is taken.
TEST_F(UdevPlatformTest, ANodeUdevHasNotFinishedWithIsLeftForLater)
{
    MassStorageLayout fresh = kTarget;
    fresh.udevDone = false;
    const MassStorage device = tree.Plug(fresh);
    tree.Plug(kStick);
    EXPECT_TRUE(ListTargetNodes(platform).empty());

    // The same platform object is asked again without replugging, so the answer must come from a
    // fresh look at the tree and not from the earlier empty result.
    tree.FinishUdev(device);
    const std::vector<TargetNodeInfo> targets = ListTargetNodes(platform);
    ASSERT_EQ(targets.size(), 1u);
    EXPECT_EQ(targets[0].nodePath, "/dev/sg1");
}

// A container or a minimal system runs no udev daemon: nothing is ever finished with there, and
// waiting for it would find nothing, even as root.
TEST_F(UdevPlatformTest, WithoutAUdevDaemonNodesAreTakenAsTheKernelMadeThem)
{
    MassStorageLayout fresh = kTarget;
    fresh.udevDone = false;
    tree.Plug(fresh);
    ASSERT_TRUE(SetUdevDaemonRunning(false));
    RecordingTraceSink noDaemonTrace;
    UdevDevicePlatform withoutDaemon(&noDaemonTrace);
    const std::vector<TargetNodeInfo> targets = ListTargetNodes(withoutDaemon);
    // The result is dropped: this second call is there to show that the notice is not repeated.
    ListTargetNodes(withoutDaemon);
    // Switched back before the results are checked, because a failing ASSERT returns from the test
    // and would leave the daemon marked as absent.
    ASSERT_TRUE(SetUdevDaemonRunning(true));
    ASSERT_EQ(targets.size(), 1u);
    EXPECT_EQ(targets[0].nodePath, "/dev/sg1");
    EXPECT_EQ(noDaemonTrace.Lines(),
              std::vector<std::string>{"No udev daemon runs: devices are taken without waiting for udev to finish "
                                       "with them.\n"})
        << "said once";
}

TEST_F(UdevPlatformTest, SgIoCarriesCommandsAndDataToTheTarget)
{
    const MassStorage device = tree.Plug(kTarget);
    tree.Answer(device.nodes[0], target);
    const DeviceHandle handle = platform.OpenNode(device.nodes[0]);
    ASSERT_TRUE(handle) << std::strerror(errno);
    EXPECT_GE(handle->NativeHandle(), 0);

    std::array<std::uint8_t, 8> reply{};
    EXPECT_TRUE(IbrProbe(handle, reply));
    ASSERT_TRUE(IbrReadChipId(handle, trace, reply));
    EXPECT_EQ(reply[0], 0x5A);
    EXPECT_EQ(reply[1], 0x31);

    // Data out and back in, through the caller's buffers.
    std::vector<std::uint8_t> data(4096);
    // Byte i holds (7 + i) mod 256, so byte 249 wraps to 0. A shifted or truncated transfer does
    // not compare equal.
    std::iota(data.begin(), data.end(), std::uint8_t{7});
    std::vector<std::uint8_t> scratch(kScratchReplyLength);
    ASSERT_TRUE(IbrSetSramStart(handle, scratch));
    ASSERT_TRUE(IbrWrite(handle, trace, data));
    const std::vector<std::uint8_t> sram = target->Sram();
    EXPECT_TRUE(std::equal(data.begin(), data.end(), sram.begin()));
    // Moves the address back to where the write began, so that the read covers the same 4096
    // bytes.
    ASSERT_TRUE(IbrSetAddress(handle, 0, scratch));
    // Filled with a value the data does not repeat throughout, so a read that leaves the buffer
    // untouched cannot pass.
    std::vector<std::uint8_t> back(4096, 0xEE);
    ASSERT_TRUE(IbrRead(handle, trace, 4096, back));
    EXPECT_EQ(back, data);

    const std::vector<SeenCommand> seen = target->SeenCommands();
    // One command for each call so far: probe, chip id, SRAM start, write, address, read. Index 3
    // is the write.
    ASSERT_EQ(seen.size(), 6u);
    EXPECT_EQ(seen[3].cdb, MakeWrite(4096, data.data()).cdb);
    EXPECT_FALSE(seen[3].dataIn);
    EXPECT_EQ(seen[3].transferLength, 4096u);
    EXPECT_EQ(seen[3].timeoutSeconds, 30u);

    // A command the boot ROM rejects still completes (CHECK CONDITION).
    BootCommand unknown;
    unknown.cdb = {kBootOpcode, 0x7F};
    unknown.transferLength = 8;
    unknown.timeoutSeconds = 1;
    unknown.buffer = reply.data();
    EXPECT_TRUE(SendBootCommand(handle, unknown));

    // A data-in transfer the kernel reports with a residual fails: bytes that never came are
    // never taken for a reply.
    SimFaults shortRead;
    shortRead.shortCommand = 1;
    shortRead.shortSubCommand = ibr::kRead;
    // 4096 - 96 = 4000, the count expected in the trace below.
    shortRead.missingBytes = 96;
    target->SetFaults(shortRead);
    ASSERT_TRUE(IbrSetAddress(handle, 0, scratch));
    // Refilled so that the zeros expected below can only come from the failed read: it clears the
    // whole buffer, including the 4000 bytes that did arrive.
    std::fill(back.begin(), back.end(), 0xEE);
    errno = 0;
    EXPECT_FALSE(IbrRead(handle, trace, 4096, back));
    EXPECT_EQ(errno, EIO);
    EXPECT_EQ(back, std::vector<std::uint8_t>(4096, 0));
    EXPECT_NE(trace.All().find("Short transfer: 4000 of 4096 bytes arrived (residual 96)\n"), std::string::npos);

    // Gone from the bus: the request fails as the kernel's does.
    target->Unplug();
    errno = 0;
    // The node is still in the tree and the handle still open; only the transmitter has gone, so
    // the error comes from the request itself.
    EXPECT_FALSE(IbrProbe(handle, reply));
    EXPECT_EQ(errno, ENODEV);
}

TEST_F(UdevPlatformTest, DetectTargetConnectsThroughLibudevAndSgIo)
{
    tree.Plug(kStick);
    const MassStorage device = tree.Plug(kTarget);
    tree.Answer(device.nodes[0], target);
    TargetDetector detector(session, platform, RecordPath());

    EXPECT_EQ(detector.DetectTarget(10), ConnectionState::Connected);

    EXPECT_EQ(controls.TextsOf(ctl::kStatus), (Strings{"Detecting target ...", "Connected"}));
    EXPECT_EQ(controls.Text(ctl::kChipIdentity), "Quor   ");
    EXPECT_EQ(session.m_strDrivePath[0], "/dev/sg1");
    // The descriptor is traced in hex, so 17 would read "Handle=0x11". The expected line is built
    // from the handle the session kept.
    EXPECT_EQ(TraceCount(Format("Handle=0x%x\n", static_cast<unsigned>(session.Device()->NativeHandle()))), 1);
    EXPECT_EQ(TraceCount("CompanyID =5a\n"), 1);
    EXPECT_EQ(controls.VersionTimerStarts(), 1);
    EXPECT_EQ(session.m_hRegKey, RecordPath());
}

// Waits (at most a few seconds) for the monitor's events until the condition holds.
bool DispatchUntil(DeviceMonitor& monitor, const std::function<bool()>& done)
{
    // The condition is checked before each poll, so nothing is waited for once it holds. With no
    // events at all, 50 polls of 100 ms give up after about 5 seconds.
    for (int round = 0; round < 50 && !done(); ++round) {
        pollfd request{monitor.Fd(), POLLIN, 0};
        if (::poll(&request, 1, 100) > 0)
            monitor.Dispatch();
    }
    // Asked once more, since the last round's dispatch may have met the condition.
    return done();
}

TEST_F(UdevPlatformTest, HotplugArrivalConnectsAndRemovalIsConfirmed)
{
    // The detector and the event list are declared before the monitor, whose callback refers to
    // both, so they outlive it.
    TargetDetector detector(session, platform, RecordPath());
    std::vector<DeviceEvent> events;
    const auto monitor = platform.CreateMonitor([&](const DeviceEvent& event) {
        events.push_back(event);
        detector.OnDeviceChange(event);
    });
    ASSERT_GE(monitor->Fd(), 0);

    tree.Plug(kStick);
    const MassStorage device = tree.Plug(kTarget);
    // The arrivals wait until Dispatch is called, so the transmitter is already answering when the
    // detector hears of its node.
    tree.Answer(device.nodes[0], target);
    ASSERT_TRUE(DispatchUntil(*monitor, [&] { return events.size() >= 2; }));
    // Lets the jobs the events started finish, so that the controls and m_bConnected are settled
    // before they are checked.
    session.WaitForJobs();

    ASSERT_EQ(events.size(), 2u) << "one arrival per SCSI generic node, none for the disks";
    EXPECT_EQ(events[1].kind, DeviceEvent::Kind::Arrival);
    EXPECT_EQ(events[1].subsystem, "scsi_generic");
    EXPECT_EQ(events[1].devNode, "/dev/sg1");
    // Once per arrival: the stick's node counts as well as the target's.
    EXPECT_EQ(TraceCount("Find USB Device\n"), 2);
    EXPECT_EQ(controls.TextsOf(ctl::kStatus).back(), "Connected");
    ASSERT_TRUE(session.m_bConnected);

    events.clear();
    // The transmitter goes before its nodes, so a probe made on the removal event gets no answer
    // and the loss is confirmed.
    target->Unplug();
    tree.Unplug(device);
    ASSERT_TRUE(DispatchUntil(*monitor, [&] { return events.size() >= 2; }));
    session.WaitForJobs();

    EXPECT_EQ(events[0].kind, DeviceEvent::Kind::Removal);
    EXPECT_EQ(events[0].subsystem, "scsi_generic");
    EXPECT_EQ(events[1].subsystem, "block");
    // Two removals were reported, the node's and the disk's, but the disconnect is handled once.
    EXPECT_EQ(TraceCount("Find USB Disconnect\n"), 1);
    EXPECT_EQ(controls.TextsOf(ctl::kStatus).back(), "Disconnected");
    EXPECT_EQ(controls.Text(ctl::kInstalledVersion), "Unknown");
    EXPECT_FALSE(session.m_bConnected);
}

TEST_F(UdevPlatformTest, AnotherDeviceUnpluggedWhileTheTargetStays)
{
    TargetDetector detector(session, platform, RecordPath());
    const auto monitor = platform.CreateMonitor([&](const DeviceEvent& event) { detector.OnDeviceChange(event); });
    const MassStorage stick = tree.Plug(kStick);
    const MassStorage device = tree.Plug(kTarget);
    tree.Answer(device.nodes[0], target);
    ASSERT_EQ(detector.DetectTarget(10), ConnectionState::Connected);
    // Works off both queued arrivals first, so that they do not mix with the removal tested below.
    DispatchUntil(*monitor, [&] { return TraceCount("Find USB Device\n") == 2; });
    session.WaitForJobs();
    // From here on, an empty status list means that the stick's removal changed nothing on the
    // dialog.
    controls.ClearEvents();

    tree.Unplug(stick);
    DispatchUntil(*monitor, [&] { return target->SeenCommands().size() >= 4; });

    EXPECT_EQ(target->SeenCommands().back().SubCommand(), ibr::kProbe) << "probed, and it answered";
    EXPECT_EQ(TraceCount("Find USB Disconnect\n"), 0);
    EXPECT_TRUE(controls.TextsOf(ctl::kStatus).empty());
    EXPECT_TRUE(session.m_bConnected);
}

// Classify is static and needs only the two strings, so this test does without the fixture and its
// tree.
TEST(UdevMonitorEvents, OnlyNodeArrivalsAndNodeOrDiskRemovalsCount)
{
    using K = DeviceEvent::Kind;
    EXPECT_EQ(UdevMonitor::Classify("add", "scsi_generic"), K::Arrival);
    EXPECT_EQ(UdevMonitor::Classify("remove", "scsi_generic"), K::Removal);
    EXPECT_EQ(UdevMonitor::Classify("remove", "block"), K::Removal);
    EXPECT_EQ(UdevMonitor::Classify("add", "block"), std::nullopt) << "its node follows; wait for that";
    EXPECT_EQ(UdevMonitor::Classify("change", "scsi_generic"), std::nullopt);
    EXPECT_EQ(UdevMonitor::Classify("bind", "usb"), std::nullopt);
}

}  // namespace
