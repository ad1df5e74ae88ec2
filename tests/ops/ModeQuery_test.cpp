#include "ops/ModeQuery.h"

#include "boot/daverivur.h"
#include "tests/support/SimTarget.h"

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

// The reply buffer is shared: a query that fails, or whose reply comes short, must not leave an
// earlier 0x06 behind for the decision.
TEST(QueryLoaderRunning, AFailedOrShortQueryLeavesNoOldByteToDecideOn)
{
    SimFaults failed;
    failed.failCommand = 1;
    SimFaults shortReply;
    shortReply.shortCommand = 1;
    shortReply.missingBytes = 7;
    for (const SimFaults& faults : {failed, shortReply}) {
        SimConfig config;
        config.startInLoader = true;
        SimTarget rig(config);
        rig.session.m_reply.fill(kLoaderReady);
        rig.session.m_bNeedReboot = true;
        rig.target->SetFaults(faults);
        QueryLoaderRunning(rig.session);
        EXPECT_FALSE(rig.session.m_bNeedReboot);
        EXPECT_EQ(rig.session.m_reply, (std::array<std::uint8_t, 8>{}));
    }
}
