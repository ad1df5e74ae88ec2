// The dialog's device work runs on the session's device worker: the window never waits for the
// transmitter, nothing the window does falls between the commands of a running job, and inside the
// flash write window the dialog asks before it closes.
#include "tests/dialog/DialogLogicHarness.h"

#include "boot/daverivur.h"
#include "device/TargetDetector.h"
#include "dialog/ControlIds.h"
#include "platform/DeviceEvent.h"
#include "session/InterruptionGuard.h"
#include "tests/support/JobBlocker.h"

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

namespace {

using namespace std::chrono_literals;

}  // namespace

TEST_F(DialogLogicTest, ARemovalAndATimerTickWhileWriteIdAsksSendNothingUntilItEnds)
{
    SimConfig config;
    config.installedFirmware = "TX_Zarn_Can_V1020.bin";  // newer: Write ID asks before going back
    StartDialog(config);
    WaitForDetection();
    logic->OperationControls().SetText(ctl::kIdText, "TX_Zarn_Can_V1010.bin");
    std::size_t seenBefore = 0;
    std::size_t seenAfter = 0;
    view->whileAsking = [&] {
        // While the question is up, the monitor reports a removal and timer 2 fires.
        seenBefore = target->SeenCommands().size();
        logic->Detector().OnDeviceChange(
            DeviceEvent{DeviceEvent::Kind::Removal, "block", "/sys/block/sdz", "/dev/sdz"});
        logic->OnTimer(DialogLogic::kVersionTimer);
        view->RunPosted();
        seenAfter = target->SeenCommands().size();
    };
    view->answers = {true};
    logic->OnWriteId();
    ASSERT_TRUE(WaitFor([&] { return !view->questions.empty(); }));
    ASSERT_TRUE(WaitUntilIdle());
    EXPECT_GT(seenBefore, 0U);
    EXPECT_EQ(seenAfter, seenBefore) << "nothing between the identity read and the erase";
    // The job went on to its end (erase and write), and only then came the removal check's probe.
    const auto seen = target->SeenCommands();
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back().SubCommand(), ibr::kProbe);
    EXPECT_EQ(Text(ctl::kStatus), "Connected") << "the probe answered: another device went";
    EXPECT_EQ(target->Flash()[0x40000 + 16], 'T');
}

// The buttons post their operation and return: with the worker held by another job nothing is
// sent yet. While the transmitter works, the window's thread goes on serving.
TEST_F(DialogLogicTest, GetVersionAndWriteIdRunOnTheWorkerWhileTheWindowGoesOn)
{
    SimConfig config;
    config.timing.enabled = true;  // every command takes its time: the clock hears of it
    StartDialog(config);
    WaitForDetection();
    logic->OperationControls().SetText(ctl::kIdText, "TX_Zarn_Can_V1010.bin");
    const std::thread::id windowThread = std::this_thread::get_id();
    for (const bool writeId : {false, true}) {
        SCOPED_TRACE(writeId ? "Write ID" : "Get Version");
        bool onWindowThread = true;
        clock.OnSleep([&](Clock::TimePoint) { onWindowThread = std::this_thread::get_id() == windowThread; });
        const std::size_t before = target->SeenCommands().size();
        {
            JobBlocker anotherJob(Session());
            if (writeId)
                logic->OnWriteId();
            else
                logic->OnGetVersion();
            EXPECT_EQ(target->SeenCommands().size(), before) << "posted, not run on this thread";
            anotherJob.Open();
            ASSERT_TRUE(WaitUntilIdle());
        }
        clock.OnSleep(nullptr);
        EXPECT_GT(target->SeenCommands().size(), before);
        EXPECT_FALSE(onWindowThread);
    }
    EXPECT_EQ(Text(ctl::kInstalledVersion), "TX_Zarn_Can_V1000");
}

namespace {

enum class Way { Exit, EscapeOrCloseBox };

void TryToClose(DialogLogic& logic, Way way)
{
    if (way == Way::Exit)
        logic.OnBnClickedExit();
    else
        logic.OnCancel();
}

}  // namespace

// Closing while the flash is written would leave the transmitter without firmware: Exit, Escape
// and the close box ask first, with Cancel as the default; Cancel lets the upgrade go on to its end.
TEST_F(DialogLogicTest, ClosingWhileTheFlashIsWrittenAsksAndCancelLetsTheUpgradeFinish)
{
    for (const Way way : {Way::Exit, Way::EscapeOrCloseBox}) {
        SCOPED_TRACE(static_cast<int>(way));
        SimConfig config;
        config.startInLoader = true;
        StartDialog(config);
        WaitForDetection();
        // Once inside the write window, the user tries to close; the worker goes on after that.
        std::atomic<bool> tried{false};
        clock.OnSleep([&](Clock::TimePoint) {
            if (tried || Session().Guard().MayStopNow())
                return;
            tried = true;
            auto done = std::make_shared<std::promise<void>>();
            view->Post([&, done] {
                EXPECT_FALSE(logic->MayStopNow());
                TryToClose(*logic, way);
                done->set_value();
            });
            done->get_future().wait_for(30s);
        });
        view->answers = {false};  // Cancel
        logic->OnBnClickedExecute();
        ASSERT_TRUE(WaitFor([this] { return Text(ctl::kProgressText) == "Complete!" && !Session().m_bBusy; }));
        ASSERT_TRUE(WaitUntilIdle());
        clock.OnSleep(nullptr);
        ASSERT_TRUE(tried);
        ASSERT_EQ(view->questions.size(), 1u);
        EXPECT_EQ(view->questions[0].title, "Warning!!");
        EXPECT_EQ(view->questions[0].text, kStopWhileWritingQuestion);
        EXPECT_EQ(view->defaults[0], DialogView::DefaultAnswer::Cancel);
        EXPECT_FALSE(view->ended);
        EXPECT_EQ(Session().m_outcome, Outcome::Done);

        // Verified and done: closing asks nothing now.
        TryToClose(*logic, way);
        EXPECT_TRUE(view->ended);
        EXPECT_EQ(view->questions.size(), 1u);
        EndDialog();
    }
}

TEST_F(DialogLogicTest, ClosingWhileTheFlashIsWrittenEndsTheDialogWhenTheUserInsists)
{
    SimConfig config;
    config.startInLoader = true;
    StartDialog(config);
    WaitForDetection();
    std::atomic<bool> tried{false};
    clock.OnSleep([&](Clock::TimePoint) {
        if (tried || Session().Guard().MayStopNow())
            return;
        tried = true;
        auto done = std::make_shared<std::promise<void>>();
        view->Post([&, done] {
            logic->OnCancel();
            done->set_value();
        });
        done->get_future().wait_for(30s);
    });
    view->answers = {true};  // OK: stop anyway
    logic->OnBnClickedExecute();
    ASSERT_TRUE(WaitFor([&] { return tried && view->ended.has_value(); }));
    clock.OnSleep(nullptr);
    EXPECT_EQ(view->questions.size(), 1u);
    EXPECT_EQ(view->ended, 0);
    EXPECT_EQ(g_nExitCode, -1);
    EndDialog();  // what the program does next, before it ends without waiting
}

// The user asks to close during the write and leaves the question up while the upgrade goes on to
// its end: the question is taken back when the write window closes, and the OK the user would give
// afterwards closes nothing.
TEST_F(DialogLogicTest, AStopQuestionIsWithdrawnWhenTheWriteEnds)
{
    SimConfig config;
    config.startInLoader = true;
    StartDialog(config);
    WaitForDetection();
    std::atomic<bool> tried{false};
    clock.OnSleep([&](Clock::TimePoint) {
        if (tried || Session().Guard().MayStopNow())
            return;
        tried = true;
        view->Post([&] { logic->OnCancel(); });
    });
    // While the box is up the window's event loop goes on serving the worker, until the box goes.
    view->whileAsking = [&] {
        const auto limit = std::chrono::steady_clock::now() + 60s;
        while (!view->withdrawnWhileAsking && std::chrono::steady_clock::now() < limit) {
            view->WaitForPost(100ms);
            view->RunPosted();
        }
    };
    view->answers = {true};
    logic->OnBnClickedExecute();
    ASSERT_TRUE(WaitFor([this] { return Text(ctl::kProgressText) == "Complete!" && !Session().m_bBusy; }));
    ASSERT_TRUE(WaitUntilIdle());
    clock.OnSleep(nullptr);
    ASSERT_EQ(view->questions.size(), 1u);
    EXPECT_EQ(view->questions[0].text, kStopWhileWritingQuestion);
    EXPECT_EQ(view->withdrawn, 1);
    EXPECT_FALSE(view->ended) << "nothing was left to stop";
    EXPECT_EQ(Session().m_outcome, Outcome::Done);
}

TEST_F(DialogLogicTest, ASignalOutsideTheWriteWindowEndsTheDialogWithoutAQuestion)
{
    StartDialog();
    WaitForDetection();
    logic->OnInterruptSignal(15);
    EXPECT_EQ(view->ended, 0);
    EXPECT_TRUE(view->messages.empty());
    EXPECT_TRUE(view->questions.empty()) << "whoever sent it has decided";
}

// The dialog closes while the worker's question is up, and the user then answers OK: the question
// was answered Cancel when the dialog closed, and the worker stops before its first erase, the
// data image (which a Cancel to that question would let go on) included.
TEST_F(DialogLogicTest, ClosingWithAQuestionUpAnswersItCancelAndNothingIsErased)
{
    SimConfig config;
    config.startInLoader = true;
    config.installedFirmware = "TX_Zarn_Can_V1020.bin";  // newer: the upgrade asks before going back
    StartDialog(config);
    WaitForDetection();
    ControlMap& controls = logic->OperationControls();
    controls.SetChecked(ctl::kDataSelected, true);
    Session().SetDataFile(MakeFile("data.bin", 1000).string(), "data.bin");
    controls.SetText(ctl::kDataPath, "data.bin");
    controls.SetText(ctl::kDataAddress, "100000");
    const std::vector<std::uint8_t> before = target->Flash();
    view->whileAsking = [&] { logic->OnCancel(); };
    view->answers = {true};  // OK, clicked after the dialog closed
    logic->OnBnClickedExecute();
    ASSERT_TRUE(WaitFor([this] { return !view->questions.empty(); }));
    ASSERT_TRUE(WaitUntilIdle());
    EXPECT_EQ(view->ended, 0);
    for (const SeenCommand& seen : target->SeenCommands())
        EXPECT_NE(seen.SubCommand(), ibr::kBlockErase) << "nothing is erased";
    EXPECT_TRUE(target->Flash() == before);
    EndDialog();
}
