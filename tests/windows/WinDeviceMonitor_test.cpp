/*
 * Checks that the Windows device monitor and the interval timer can be waited on without a file
 * descriptor, and that queued device events reach the callback through Dispatch().
 */
#include "platform/IntervalTimer.h"
#include "platform/windows/WinDeviceMonitor.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

// What the window procedure queues waits for Dispatch(), which hands it over on the calling thread.
TEST(WinDeviceMonitor, QueuedEventsWakeTheWaitAndAreDispatchedOnce)
{
    std::vector<DeviceEvent> seen;
    WinDeviceMonitor monitor([&seen](const DeviceEvent& event) { seen.push_back(event); });
    EXPECT_EQ(monitor.Fd(), -1);
    // A zero timeout only polls, so this shows that a new monitor has nothing pending.
    EXPECT_FALSE(monitor.Wait(0ms));

    monitor.Queue({DeviceEvent::Kind::Arrival, "volume", "\\\\?\\STORAGE#VOLUME#1", ""});
    monitor.Queue({DeviceEvent::Kind::Removal, "disk", "\\\\?\\USBSTOR#DISK#1", ""});
    // Ten seconds is an upper limit; the events are already queued.
    EXPECT_TRUE(monitor.Wait(10s));
    monitor.Dispatch();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].kind, DeviceEvent::Kind::Arrival);
    EXPECT_EQ(seen[1].subsystem, "disk");

    EXPECT_FALSE(monitor.Wait(0ms)) << "nothing waits once dispatched";
    // An empty queue must not hand the old events over again.
    monitor.Dispatch();
    EXPECT_EQ(seen.size(), 2u);
}

TEST(IntervalTimer, TicksWithoutADescriptor)
{
    IntervalTimer timer(1ms);
    EXPECT_EQ(timer.Fd(), -1);
    EXPECT_TRUE(timer.Wait(10s));
    timer.Drain();
}

}  // namespace
