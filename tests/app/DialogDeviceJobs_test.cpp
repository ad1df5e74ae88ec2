// The dialog's device work runs on the session's device worker: the window never waits for the
// transmitter, and nothing the window does falls between the commands of a running job.
#include "tests/app/DialogHarness.h"

#include "boot/daverivur.h"
#include "device/TargetDetector.h"
#include "dialog/ControlIds.h"
#include "platform/DeviceEvent.h"
#include "session/InterruptionGuard.h"
#include "tests/support/JobBlocker.h"

#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <future>

namespace {

using namespace std::chrono_literals;

// Whether the user-interface thread runs its event loop now: a call queued to it from another
// thread runs within the (generous) limit.
bool EventLoopRunsWhileWaiting(QObject& onUiThread)
{
    auto ran = std::make_shared<std::promise<void>>();
    QMetaObject::invokeMethod(
        &onUiThread, [ran] { ran->set_value(); }, Qt::QueuedConnection);
    return ran->get_future().wait_for(10s) == std::future_status::ready;
}

}  // namespace


// The buttons post their operation and return: with the worker held by another job nothing is
// sent yet, and the window goes on. While the transmitter works (the timing model makes every
// command take its time, the erase most), the window's event loop runs.
TEST_F(DialogTest, GetVersionAndWriteIdLeaveTheWindowResponsive)
{
    SimConfig config;
    config.timing.enabled = true;
    StartDialog(config);
    WaitForDetection();
    dialog->OperationControls().SetText(ctl::kIdText, "TX_Zarn_Can_V1010.bin");
    for (const bool writeId : {false, true}) {
        SCOPED_TRACE(writeId ? "Write ID" : "Get Version");
        bool onUiThread = true;
        bool loopRan = false;
        clock.OnSleep([&](Clock::TimePoint) {
            onUiThread = QThread::currentThread() == dialog->thread();
            loopRan = !onUiThread && EventLoopRunsWhileWaiting(*dialog);
        });
        const std::size_t before = target->SeenCommands().size();
        {
            JobBlocker anotherJob(Session());
            if (writeId)
                dialog->OnWriteId();
            else
                dialog->OnGetVersion();
            EXPECT_EQ(target->SeenCommands().size(), before) << "posted, not run on this thread";
            anotherJob.Open();
            ASSERT_TRUE(WaitUntilIdle());
        }
        clock.OnSleep(nullptr);
        EXPECT_GT(target->SeenCommands().size(), before);
        EXPECT_FALSE(onUiThread);
        EXPECT_TRUE(loopRan);
    }
    EXPECT_EQ(Text(ctl::kInstalledVersion), "TX_Zarn_Can_V1000");
}

// Closing while the flash is written would leave the transmitter without firmware: Exit, Escape
// and the close box ask first, with Cancel as the default; Cancel lets the upgrade go on to its end.
// The logic's question and its answers are tested in tests/dialog; here, each of the three real ways to close reaches
// it, and the real message box defaults to Cancel.
TEST_F(DialogTest, ExitEscapeAndTheCloseBoxEachAskWhileTheFlashIsWritten)
{
    enum class Way { Exit, Escape, CloseBox };
    for (const Way way : {Way::Exit, Way::Escape, Way::CloseBox}) {
        SCOPED_TRACE(static_cast<int>(way));
        SimConfig config;
        config.startInLoader = true;
        StartDialog(config);
        WaitForDetection();
        const auto close = [&] {
            switch (way) {
            case Way::Exit: QTest::mouseClick(Control(ctl::kExit), Qt::LeftButton); break;
            case Way::Escape: QTest::keyClick(dialog.get(), Qt::Key_Escape); break;
            case Way::CloseBox: dialog->close(); break;
            }
        };
        // Once inside the write window, the user tries to close; the worker goes on after that.
        bool tried = false;
        clock.OnSleep([&](Clock::TimePoint) {
            if (tried || Session().Guard().MayStopNow())
                return;
            tried = true;
            auto done = std::make_shared<std::promise<void>>();
            QMetaObject::invokeMethod(
                dialog.get(),
                [&, done] {
                    close();
                    done->set_value();
                },
                Qt::QueuedConnection);
            done->get_future().wait_for(30s);
        });
        prompts.answers = {false};  // Cancel
        QTest::mouseClick(Control(ctl::kExecute), Qt::LeftButton);
        ASSERT_TRUE(WaitFor([this] { return Text(ctl::kProgressText) == "Complete!" && !Session().m_bBusy; }));
        ASSERT_TRUE(WaitUntilIdle());
        clock.OnSleep(nullptr);
        ASSERT_TRUE(tried);
        ASSERT_EQ(prompts.questions.size(), 1u);
        EXPECT_EQ(prompts.questions[0].title.toStdString(), "Warning!!");
        EXPECT_EQ(prompts.questions[0].text.toStdString(),
                  "The transmitter's firmware is being written. Stopping now leaves it without working firmware "
                  "until it is upgraded again. Stop anyway?");
        EXPECT_EQ(prompts.defaults[0], UserPrompts::Default::Cancel);
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_EQ(Session().m_outcome, Outcome::Done);

        // Verified and done: closing asks nothing now.
        close();
        EXPECT_FALSE(dialog->isVisible());
        EXPECT_EQ(prompts.questions.size(), 1u);
        dialog.reset();
        prompts.questions.clear();
        prompts.defaults.clear();
    }
}

// The real "Stop anyway?" box, left unanswered while the upgrade goes on to its end, goes away by
// itself once the flash is written, and the dialog stays open.
TEST_F(DialogTest, TheStopQuestionBoxGoesAwayWhenTheWriteEnds)
{
    SimConfig config;
    config.startInLoader = true;
    StartDialog(config);
    WaitForDetection();
    QtUserPrompts realBoxes;
    prompts.forwardTo = &realBoxes;
    bool tried = false;
    clock.OnSleep([&](Clock::TimePoint) {
        if (tried || Session().Guard().MayStopNow())
            return;
        tried = true;
        QMetaObject::invokeMethod(
            dialog.get(), [&] { dialog->close(); }, Qt::QueuedConnection);
    });
    bool boxSeen = false;
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        if (qobject_cast<QMessageBox*>(QApplication::activeModalWidget()) != nullptr)
            boxSeen = true;
    });
    watcher.start(0);
    QTest::mouseClick(Control(ctl::kExecute), Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] {
        return boxSeen && Text(ctl::kProgressText) == "Complete!" && !Session().m_bBusy &&
               QApplication::activeModalWidget() == nullptr;
    }));
    watcher.stop();
    clock.OnSleep(nullptr);
    ASSERT_EQ(prompts.questions.size(), 1u);
    EXPECT_TRUE(dialog->isVisible()) << "nothing was left to stop";
    EXPECT_EQ(Session().m_outcome, Outcome::Done);
}

// The logic's ending is tested in tests/dialog; here, the real window goes and the program's exit status is left to the
// caller.
TEST_F(DialogTest, TheCloseBoxWhileWritingHidesTheWindowWhenTheUserInsists)
{
    SimConfig config;
    config.startInLoader = true;
    StartDialog(config);
    WaitForDetection();
    bool tried = false;
    clock.OnSleep([&](Clock::TimePoint) {
        if (tried || Session().Guard().MayStopNow())
            return;
        tried = true;
        auto done = std::make_shared<std::promise<void>>();
        QMetaObject::invokeMethod(
            dialog.get(),
            [&, done] {
                dialog->close();
                done->set_value();
            },
            Qt::QueuedConnection);
        done->get_future().wait_for(30s);
    });
    prompts.answers = {true};  // OK: stop anyway
    // The program ends with what g_nExitCode holds (-1 from the start): the close sets nothing.
    constexpr int kUntouched = 7;
    g_nExitCode = kUntouched;
    QTest::mouseClick(Control(ctl::kExecute), Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return tried && !dialog->isVisible(); }));
    clock.OnSleep(nullptr);
    EXPECT_EQ(prompts.questions.size(), 1u);
    EXPECT_EQ(g_nExitCode, kUntouched) << "closing sets no exit status of its own";
    g_nExitCode = -1;
    dialog->StopServingWorkers();  // what the program does next, before it ends without waiting
    dialog.reset();
}
