#include "DialogObserver.h"
#include "ControlIds.h"
#include "RecordingControlMap.h"
#include "RecordingTraceSink.h"
#include "TargetSession.h"
#include "VirtualClock.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using Kind = ControlEvent::Kind;

struct SessionTest : testing::Test {
    VirtualClock clock;
    RecordingControlMap controls;
    DialogObserver observer{controls};
    RecordingTraceSink trace;
    TargetSession session{observer, trace, clock};

    std::vector<int> EnabledControls()
    {
        std::vector<int> ids;
        for (const auto& event : controls.EventsOf(Kind::Enable))
            ids.push_back(event.control);
        return ids;
    }
};

TEST_F(SessionTest, StartsEmptyAndDisconnected)
{
    EXPECT_EQ(session.Device(), nullptr);
    EXPECT_FALSE(session.m_bConnected);
    EXPECT_FALSE(session.m_bBusy);
    EXPECT_FALSE(session.m_bNeedReboot);
    EXPECT_EQ(session.m_seriesOffset, 0);
    EXPECT_EQ(session.m_reply, (std::array<std::uint8_t, 8>{}));
    EXPECT_EQ(g_nExitCode, -1);
}

TEST_F(SessionTest, LockingControlsLeavesExecuteAndExitAlone)
{
    struct Case {
        bool code;
        bool data;
        std::vector<int> touched;
    };
    // The fields a plan is taken from are locked too, and only those that were enabled come back.
    const std::vector<int> planFields = {ctl::kNumber,       ctl::kDataAddress,  ctl::kDataPath,
                                         ctl::kSerialOption, ctl::kDataSelected, ctl::kCodeSelected,
                                         ctl::kCheckId,      ctl::kIdText};
    controls.PresetEnabled(ctl::kOffset, false);
    for (const Case& c : {Case{false, false, {ctl::kMode}},
                          Case{true, false, {ctl::kMode, ctl::kCodeButton}},
                          Case{true, true, {ctl::kMode, ctl::kCodeButton, ctl::kDataButton}},
                          Case{false, true, {ctl::kMode, ctl::kDataButton}}}) {
        controls.ClearEvents();
        controls.PresetChecked(ctl::kCodeSelected, c.code);
        controls.PresetChecked(ctl::kDataSelected, c.data);
        session.EnableOperationControls(false);
        std::vector<int> touched = c.touched;
        touched.insert(touched.end(), planFields.begin(), planFields.end());
        EXPECT_EQ(EnabledControls(), touched);
        for (const int field : planFields)
            EXPECT_FALSE(controls.IsEnabled(field)) << field;
        EXPECT_FALSE(controls.AcceptsFiles());
        EXPECT_TRUE(controls.IsEnabled(ctl::kExecute));
        EXPECT_TRUE(controls.IsEnabled(ctl::kExit));
        session.EnableOperationControls(true);
        EXPECT_TRUE(controls.AcceptsFiles());
        EXPECT_TRUE(controls.IsEnabled(ctl::kMode));
        for (const int field : planFields)
            EXPECT_TRUE(controls.IsEnabled(field)) << field;
        EXPECT_FALSE(controls.IsEnabled(ctl::kOffset)) << "a field that was disabled stays so";
    }
}

TEST_F(SessionTest, JobsCopyPathsAndAllRun)
{
    session.SetCodeFile("/tmp/a.bin", "a.bin");
    std::atomic<int> ran{0};
    for (int i = 0; i < 4; ++i)
        session.PostJob([&] {
            const FilePaths paths = session.CopyPaths();
            if (paths.codeName == "a.bin")
                ++ran;
        });
    session.WaitForJobs();
    EXPECT_EQ(ran, 4);
    EXPECT_FALSE(session.HasPendingJobs());
}

}  // namespace
