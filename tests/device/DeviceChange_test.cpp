/*
 * Checks how the detector reacts when devices come and go, from the monitor's event to the dialog
 * texts and the commands sent. The fixture passes each event to the detector, whose work runs as
 * session jobs, so the tests wait for those jobs before they look at results. A removal is
 * confirmed by a probe, and an arrival starts a detection only when the state allows it. Several
 * tests hold the job queue to show that requests made meanwhile are merged.
 */
#include "boot/daverivur.h"
#include "tests/device/DetectorRig.h"

#include <gtest/gtest.h>

namespace {

using Strings = std::vector<std::string>;
using Kind = ControlEvent::Kind;

// A front end's wiring: the monitor's events go to the detector's handler.
struct DeviceChangeTest : DetectorRig, testing::Test {
    // The rig is a base class and therefore complete before the monitor is created from its
    // platform. Each event is recorded first and then handled, so events shows what arrived even
    // if the detector ignores it.
    DeviceChangeTest()
        : monitor(platform.CreateMonitor([this](const DeviceEvent& event) {
              events.push_back(event);
              Detector().OnDeviceChange(event);
          }))
    {
    }

    void Connect()
    {
        session.WaitForJobs();  // a detection an earlier arrival started
        ASSERT_EQ(Detector().DetectTarget(10), ConnectionState::Connected);
        // Clears the recorders but not events, which a test has to clear itself if earlier ones
        // would disturb its counts.
        Forget();
    }
    // What the front end's event loop does when the monitor's descriptor is readable; then the
    // jobs the events posted have run.
    void DispatchEvents()
    {
        monitor->Dispatch();
        session.WaitForJobs();
    }
    [[nodiscard]] bool WasEnabled(int control) const
    {
        for (const auto& event : controls.EventsOf(Kind::Enable))
            if (event.control == control && event.value)
                return true;
        return false;
    }

    std::vector<DeviceEvent> events;
    std::unique_ptr<DeviceMonitor> monitor;
};

TEST_F(DeviceChangeTest, RemovalWhileConnectedIsConfirmedByAFailedProbe)
{
    Connect();
    target->Unplug();
    DispatchEvents();

    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, DeviceEvent::Kind::Removal);
    EXPECT_EQ(trace.Lines(), Strings{"Find USB Disconnect\n"});
    EXPECT_EQ(Statuses(), Strings{"Disconnected"});
    EXPECT_EQ(controls.TextsOf(ctl::kChipIdentity), Strings{"Unknown"});
    EXPECT_EQ(controls.TextsOf(ctl::kInstalledVersion), Strings{"Unknown"});
    EXPECT_TRUE(WasEnabled(ctl::kExit));
    EXPECT_TRUE(WasEnabled(ctl::kReconnect));
    EXPECT_FALSE(session.m_bConnected);
    // Exactly one probe is sent; its failure, not the event alone, ends the connection.
    EXPECT_EQ(SubCommands(), std::vector<std::uint8_t>{ibr::kProbe});
}

TEST_F(DeviceChangeTest, AnotherDeviceRemovedWhileTheTargetStaysChangesNothing)
{
    // This arrival happens while nothing is connected and can start a detection, which is why
    // Connect first waits for the jobs.
    platform.AddOtherDevice({"0781", "5567", "STICK", "Stick", {"/dev/sg0"}});
    DispatchEvents();
    Connect();
    events.clear();

    platform.RemoveOtherDevice("STICK");
    DispatchEvents();

    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].devNode, "/dev/sg0");
    EXPECT_EQ(SubCommands(), std::vector<std::uint8_t>{ibr::kProbe}) << "the probe answered";
    EXPECT_TRUE(controls.Events().empty());
    // The disconnect line is traced only after a failed probe, so an answered one leaves no trace.
    EXPECT_TRUE(trace.Lines().empty());
    EXPECT_TRUE(session.m_bConnected);
}

TEST_F(DeviceChangeTest, RemovalWhileDisconnectedSendsNothing)
{
    target->Unplug();
    Detector().DetectTarget(1);
    Forget();
    platform.AddOtherDevice({"0781", "5567", "STICK", "Stick", {"/dev/sg0"}});
    DispatchEvents();
    platform.RemoveOtherDevice("STICK");
    DispatchEvents();
    session.WaitForJobs();

    EXPECT_TRUE(target->SeenCommands().empty());
    EXPECT_EQ(TraceCount("Find USB Disconnect\n"), 0);
}

TEST_F(DeviceChangeTest, ArrivalWhileDisconnectedStartsADetection)
{
    target->Unplug();
    // Delivers the removal beforehand, so that the arrival is the only event left to count.
    DispatchEvents();
    Detector().DetectTarget(10);
    Forget();
    events.clear();

    target->Plug();
    DispatchEvents();
    session.WaitForJobs();

    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, DeviceEvent::Kind::Arrival);
    EXPECT_EQ(TraceCount("Find USB Device\n"), 1);
    EXPECT_EQ(Statuses(), (Strings{"Detecting target ...", "Connecting...(1)", "Connected"}));
    EXPECT_TRUE(session.m_bConnected);
    EXPECT_FALSE(session.m_bBusy);
}

TEST_F(DeviceChangeTest, ATargetThatLeftAndCameBackBetweenTwoLooksIsReportedBothWays)
{
    Connect();
    target->Unplug();
    target->Plug();
    // One dispatch delivers both events. The removal has to be handled first, otherwise the
    // arrival would find the session still connected and start nothing.
    DispatchEvents();
    session.WaitForJobs();

    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].kind, DeviceEvent::Kind::Removal);
    EXPECT_EQ(events[1].kind, DeviceEvent::Kind::Arrival);
    EXPECT_EQ(Statuses(), (Strings{"Disconnected", "Detecting target ...", "Connecting...(1)", "Connected"}))
        << "the old handle is stale: removal confirmed, then the new device connected";
}

struct ArrivalCase {
    bool connected;
    bool busy;
};

TEST_F(DeviceChangeTest, ArrivalWhileConnectedOrBusyStartsNothing)
{
    // The fourth combination, neither connected nor busy, is the one in which an arrival does
    // start a detection.
    for (const ArrivalCase c : {ArrivalCase{true, false}, ArrivalCase{false, true}, ArrivalCase{true, true}}) {
        session.m_bConnected = c.connected;
        session.m_bBusy = c.busy;
        Detector().OnDeviceArrival();
        session.WaitForJobs();
        EXPECT_TRUE(Statuses().empty()) << c.connected << c.busy;
    }
    // Each arrival is traced even when it leads to nothing, hence one line for each of the three
    // cases.
    EXPECT_EQ(TraceCount("Find USB Device\n"), 3);
}

TEST_F(DeviceChangeTest, NotAnsweringStateBlocksDetectionOnArrival)
{
    platform.SetTargetSilent(true);
    ASSERT_EQ(Detector().DetectTarget(10), ConnectionState::NotAnswering);
    Forget();

    // Neither flag is what holds this arrival back: the detector remembers that the target did not
    // answer, and only a reconnect request lifts that.
    Detector().OnDeviceArrival();
    session.WaitForJobs();
    EXPECT_TRUE(Statuses().empty());

    platform.SetTargetSilent(false);
    Detector().OnReconnect();
    session.WaitForJobs();
    EXPECT_EQ(Statuses().back(), "Connected") << "Re-Connect leaves it";
}

TEST_F(DeviceChangeTest, EventsOfOnePlugInStartOneDetection)
{
    target->Unplug();
    Detector().DetectTarget(1);
    Forget();
    target->Plug();
    {
        JobBlocker operation(session);  // keeps the first detection waiting
        Detector().OnDeviceArrival();
        Detector().OnDeviceArrival();
    }
    // Stands after the inner block, since the waiting detection can run only once the blocker is
    // gone.
    session.WaitForJobs();
    const Strings statuses = Statuses();
    EXPECT_EQ(std::count(statuses.begin(), statuses.end(), "Detecting target ..."), 1);
    EXPECT_EQ(statuses.back(), "Connected");
}

TEST_F(DeviceChangeTest, ReconnectsArrivalAndRemovalDuringAnOperationMakeOneDetection)
{
    Connect();
    {
        // While the blocker holds the queue, five requests of three kinds pile up. They must end
        // in a single detection, and the removal must not add a "Disconnected" of its own.
        JobBlocker operation(session);
        Detector().OnReconnect();
        Detector().OnReconnect();
        Detector().OnDeviceArrival();
        Detector().OnDeviceRemoval();
        Detector().OnReconnect();
        EXPECT_TRUE(Statuses().empty()) << "nothing runs while the operation's job runs";
        EXPECT_TRUE(target->SeenCommands().empty());
    }
    session.WaitForJobs();
    const Strings statuses = Statuses();
    EXPECT_EQ(std::count(statuses.begin(), statuses.end(), "Detecting target ..."), 1);
    EXPECT_EQ(statuses, (Strings{"Detecting target ...", "Connecting...(1)", "Connected"}));
}

TEST_F(DeviceChangeTest, RemovalDuringAnOperationIsCheckedOnceTheDeviceIsFree)
{
    Connect();
    {
        JobBlocker operation(session);
        target->Unplug();
        monitor->Dispatch();
        Detector().OnDeviceRemoval();  // the disk's removal as well
        EXPECT_TRUE(target->SeenCommands().empty()) << "no probe between the operation's commands";
        // The session counts as connected until the probe has run, even though the target is
        // already unplugged.
        EXPECT_TRUE(session.m_bConnected);
    }
    session.WaitForJobs();
    // Two removals were reported, yet the disconnection is traced once.
    EXPECT_EQ(TraceCount("Find USB Disconnect\n"), 1);
    EXPECT_FALSE(session.m_bConnected);
}

TEST_F(DeviceChangeTest, StartDetectionRunsTheDetectionWorker)
{
    Detector().StartDetection();
    session.WaitForJobs();
    // Started this way, the detection goes straight to "Connected", without the "Connecting...(1)"
    // seen after an arrival or a reconnect.
    EXPECT_EQ(Statuses(), (Strings{"Detecting target ...", "Connected"}));
}

TEST_F(DeviceChangeTest, TheSimulatedMonitorHasAPollableFdAndReportsNothingWithoutChange)
{
    EXPECT_GE(monitor->Fd(), 0);
    monitor->Dispatch();
    monitor->Dispatch();
    EXPECT_TRUE(events.empty());
}

}  // namespace
