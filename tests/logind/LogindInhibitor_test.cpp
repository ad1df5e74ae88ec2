/*
 * Runs the inhibitor against a mocked logind on a private bus, then against a bus address that
 * leads nowhere. The first test compares what logind itself lists with what the inhibitor says it
 * holds; the second goes on to a firmware upgrade on the simulated target. Both depend on
 * DBUS_SYSTEM_BUS_ADDRESS, which belongs to the whole process.
 */
#include "ops/UpgradePlan.h"
#include "ops/UpgradeSequence.h"
#include "platform/linux/LogindInhibitor.h"
#include "sim/SampleFiles.h"
#include "tests/logind/MockLogind.h"
#include "tests/support/RecordingTraceSink.h"
#include "tests/support/SimTarget.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace {

TEST(LogindInhibitor, HoldsSleepAndShutdownOffWithItsNameAndReasonUntilReleased)
{
    const MockLogind logind;
    // Without a running bus and logind the checks below would say nothing about the inhibitor.
    ASSERT_EQ(logind.Failure(), "");
    RecordingTraceSink trace;
    LogindInhibitor inhibitor(trace);

    ASSERT_TRUE(inhibitor.Acquire());
    EXPECT_TRUE(inhibitor.IsHeld());
    EXPECT_EQ(logind.Inhibitors(),
              (std::vector<MockLogind::Inhibitor>{{"sleep:shutdown:handle-lid-switch", "Vedarer Ovov",
                                                   "Writing the transmitter's firmware", "block"}}));
    EXPECT_TRUE(inhibitor.Acquire()) << "held already: nothing more is asked";
    EXPECT_EQ(logind.Inhibitors().size(), 1u);

    inhibitor.Release();
    EXPECT_FALSE(inhibitor.IsHeld());
    EXPECT_TRUE(logind.WaitForInhibitorCount(0)) << "closing our descriptor gives the lock back";
    EXPECT_TRUE(trace.Lines().empty());
}

TEST(LogindInhibitor, WithoutASystemBusHoldsNothingSaysSoAndTheUpgradeGoesOn)
{
    ::setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/ovov-no-bus", 1);
    RecordingTraceSink trace;
    LogindInhibitor inhibitor(trace);
    EXPECT_FALSE(inhibitor.Acquire());
    EXPECT_FALSE(inhibitor.IsHeld());
    inhibitor.Release();
    // One line in all: the failed Acquire reports itself, and Release with nothing held adds none.
    ASSERT_EQ(trace.Lines().size(), 1u);
    // rfind from position 0 can match only at the start, so the error text after the prefix may
    // vary.
    EXPECT_EQ(trace.Lines()[0].rfind("No sleep and shutdown inhibitor: ", 0), 0u) << trace.Lines()[0];

    // The upgrade does not depend on it.
    SimConfig config;
    config.startInLoader = true;
    SimTarget sim(config);
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("ovov-logind-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    ASSERT_TRUE(WriteSampleFiles(folder));
    UpgradeRequest request;
    request.image = (folder / kSampleImageName).string();
    request.loader.reset();
    const CheckedUpgrade checked = CheckUpgradeRequest(request);
    ASSERT_TRUE(checked.plan) << checked.refusal.message;
    // The variable still holds the dead address here, so this inhibitor cannot get a lock either.
    LogindInhibitor unavailable(sim.trace);
    sim.session.Guard().SetInhibitor(&unavailable);
    UpgradeFirmware(sim.session, *checked.plan);
    EXPECT_EQ(sim.session.m_outcome, Outcome::Done);
    std::filesystem::remove_all(folder);
    ::unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
}

}  // namespace
