#include "ModeQuery.h"

#include "SimTarget.h"

#include <gtest/gtest.h>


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
