// ovov and the signals that would stop it: at once outside the flash write window; inside it
// only when the user insists. The simulated transmitter runs at its realistic pace here, so that
// the write window lasts long enough to be hit from outside the process.
#include "platform/InterruptSignals.h"
#include "session/InterruptPolicy.h"
#include "sim/SampleFiles.h"
#include "tests/cli/LiveProcess.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;

struct OvovSignals : testing::Test {
    OvovSignals()
    {
        folder = fs::temp_directory_path() / ("ovov-signals-" + std::to_string(::getpid()) + "-" +
                                              testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder);
        fs::create_directories(folder);
        WriteSampleFiles(folder);
    }
    ~OvovSignals() override { fs::remove_all(folder); }

    LiveProcess Upgrade() { return LiveProcess(OVOV_BINARY, {"--simulate", "--json", "upgrade"}, folder.string()); }

    static std::string LastLine(const std::string& text)
    {
        const std::string trimmed = text.substr(0, text.find_last_not_of('\n') + 1);
        return trimmed.substr(trimmed.find_last_of('\n') + 1);
    }

    fs::path folder;
};

TEST_F(OvovSignals, OneSignalWhileWritingOnlyWarnsAndTheUpgradeIsVerified)
{
    LiveProcess ovov = Upgrade();
    ASSERT_TRUE(ovov.WaitForLineWith("Block Erasing")) << ovov.Err();
    ovov.Signal(SIGINT);
    ASSERT_TRUE(ovov.WaitForLineWith("\"event\":\"warning\""));
    const int status = ovov.Wait();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << ovov.Err();
    EXPECT_NE(ovov.SeenLines().back().find("\"ok\":true"), std::string::npos) << ovov.SeenLines().back();
    EXPECT_NE(ovov.Err().find("The transmitter's firmware is being written: stopping now leaves it without working "
                              "firmware until it is upgraded again. The upgrade goes on; send the signal again within "
                              "5 seconds to stop anyway."),
              std::string::npos)
        << ovov.Err();
}

TEST_F(OvovSignals, ASecondSignalWithinFiveSecondsStopsWith130AndSaysWhatThatLeaves)
{
    LiveProcess ovov = Upgrade();
    ASSERT_TRUE(ovov.WaitForLineWith("Block Erasing")) << ovov.Err();
    ovov.Signal(SIGHUP);
    ASSERT_TRUE(ovov.WaitForLineWith("\"event\":\"warning\""));
    ovov.Signal(SIGTERM);
    const int status = ovov.Wait();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 130);
    EXPECT_EQ(LastLine(ovov.Err()), "Stopped while the firmware was being written: the transmitter is left without "
                                    "working firmware until it is upgraded again.");
    EXPECT_NE(ovov.SeenLines().back().find("\"exit\":130"), std::string::npos) << ovov.SeenLines().back();
}

TEST_F(OvovSignals, OutsideTheWriteWindowASignalStopsAtOnce)
{
    LiveProcess ovov = Upgrade();
    ASSERT_TRUE(ovov.NextLine().has_value()) << "the detection has begun";
    ovov.Signal(SIGINT);
    const int status = ovov.Wait();
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGINT);
    for (const std::string& line : ovov.SeenLines())
        EXPECT_EQ(line.find("Block Erasing"), std::string::npos) << "stopped before anything was erased";
}

// `ovov ... | grep -m1 ...`, or Ctrl-C on `ovov ... | tee log`, which ends tee as well: the reader
// is gone in the middle of the write, and the transmitter must still get all of its firmware.
TEST_F(OvovSignals, AReaderThatGoesAwayDuringTheWriteStopsNothing)
{
    LiveProcess ovov = Upgrade();
    ASSERT_TRUE(ovov.WaitForLineWith("Write CODE")) << ovov.Err();
    ovov.CloseOutput();
    ovov.Signal(SIGINT);
    const int status = ovov.Wait();
    ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << ovov.Err();
    EXPECT_NE(ovov.Err().find(kWriteWindowSignalWarning), std::string::npos) << ovov.Err();
    EXPECT_NE(ovov.Err().find("ovov: standard output was closed during the run; the operation went on to its end "
                              "(exit status 0)."),
              std::string::npos)
        << ovov.Err();
}

// The rule itself, with the time under the test's hand.
TEST(InterruptPolicy, WarnsOnceInsideTheWindowAndStopsOnlyOnAQuickSecondSignal)
{
    using namespace std::chrono_literals;
    const InterruptPolicy::TimePoint start;
    InterruptPolicy policy;
    using Verdict = InterruptPolicy::Verdict;
    EXPECT_EQ(policy.OnSignal(true, start), Verdict::StopNow);
    EXPECT_EQ(policy.OnSignal(false, start), Verdict::Warn);
    EXPECT_EQ(policy.OnSignal(false, start + 6s), Verdict::Warn) << "too late to count as the second";
    EXPECT_EQ(policy.OnSignal(false, start + 11s), Verdict::StopInsideWriteWindow);
    EXPECT_EQ(policy.OnSignal(true, start + 12s), Verdict::StopNow);
}

}  // namespace
