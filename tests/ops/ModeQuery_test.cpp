#include "ModeQuery.h"

#include "SimTarget.h"

#include <gtest/gtest.h>

#include <thread>

TEST(QueryLoaderRunning, SetsTheRebootFlagFromTheReadyByte)
{
    for (const bool loaderRuns : {false, true}) {
        SimConfig config;
        config.startInLoader = loaderRuns;
        SimTarget rig(config);
        rig.session.m_bNeedReboot = !loaderRuns;
        QueryLoaderRunning(rig.session);
        EXPECT_EQ(rig.session.m_bNeedReboot.load(), loaderRuns);
        EXPECT_EQ(rig.target->SeenCommands().size(), 1U);
    }
}

TEST(QueryLoaderRunning, SendsNothingWhileAnotherThreadHoldsTheDevice)
{
    SimConfig config;
    config.startInLoader = true;
    SimTarget rig(config);
    std::thread holder;
    {
        const auto claim = rig.session.ClaimDevice();
        holder = std::thread([&] { QueryLoaderRunning(rig.session); });
        holder.join();
    }
    EXPECT_TRUE(rig.target->SeenCommands().empty());
    EXPECT_FALSE(rig.session.m_bNeedReboot);
}
