// SIGTERM, SIGINT and SIGHUP (a logout, kill) reach the dialog as they reach ovov: outside the
// flash write window it closes at once; inside it the first is shown and the write goes on.
#include "tests/app/DialogHarness.h"

#include "dialog/ControlIds.h"
#include "session/InterruptPolicy.h"
#include "sim/SampleFiles.h"
#include "tests/cli/LiveProcess.h"
#include "tests/support/TempFolder.h"

#include <QTest>

#include <csignal>
#include <future>

using namespace std::chrono_literals;

TEST_F(DialogTest, ASignalInsideTheWriteWindowIsShownAndTheUpgradeFinishes)
{
    SimConfig config;
    config.startInLoader = true;
    StartDialog(config);
    WaitForDetection();
    bool signalled = false;
    clock.OnSleep([&](Clock::TimePoint) {
        if (signalled || Session().Guard().MayStopNow())
            return;
        signalled = true;
        auto done = std::make_shared<std::promise<void>>();
        QMetaObject::invokeMethod(
            dialog.get(),
            [&, done] {
                dialog->OnInterruptSignal(SIGTERM);
                done->set_value();
            },
            Qt::QueuedConnection);
        done->get_future().wait_for(30s);
    });
    QTest::mouseClick(Control(ctl::kExecute), Qt::LeftButton);
    ASSERT_TRUE(WaitFor([this] { return Text(ctl::kProgressText) == "Complete!" && !Session().m_bBusy; }));
    ASSERT_TRUE(WaitUntilIdle());
    clock.OnSleep(nullptr);
    ASSERT_TRUE(signalled);
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].text.toStdString(), kWriteWindowSignalWarning);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(Session().m_outcome, Outcome::Done);
    const std::vector<std::uint8_t> flash = target->Flash();
    EXPECT_EQ(std::vector<std::uint8_t>(flash.begin(), flash.begin() + kSampleImageSize), MakeSampleImage());
}

TEST_F(DialogTest, ASignalOutsideTheWriteWindowClosesAtOnceWithoutAsking)
{
    StartDialog();
    WaitForDetection();
    dialog->OnInterruptSignal(SIGHUP);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_TRUE(prompts.questions.empty());
    EXPECT_TRUE(prompts.messages.empty());
}

// The program reads the signals itself: SIGTERM ends it as a close would, not as the signal's
// default action would.
TEST(DialogProcess, SigtermOutsideTheWriteWindowEndsTheProgramThroughItsOwnClose)
{
    TempFolder folder;
    WriteSampleFiles(folder.Path());
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    LiveProcess dialog(OVOV_DIALOG_BINARY, {"--simulate", "--trace"}, folder.Path().string());
    ASSERT_TRUE(dialog.NextLine().has_value()) << "the detection has begun\n" << dialog.Err();
    dialog.Signal(SIGTERM);
    const int status = dialog.Wait();
    ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status) << "\n" << dialog.Err();
}
