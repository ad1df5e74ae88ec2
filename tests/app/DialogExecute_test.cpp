// Execute, the Enter key and the mode list on the real dialog; what they do is the logic's
// (tests/dialog).
#include "tests/app/DialogHarness.h"
#include "tests/support/FlashStart.h"

#include "boot/daverivur.h"
#include "dialog/ControlIds.h"
#include "platform/linux/LogindInhibitor.h"
#include "sim/SampleFiles.h"
#include "tests/logind/MockLogind.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>

// The upgrade itself is tested in tests/dialog; here, a real click and Return on whatever has the focus reach it, and
// the window stays open.
TEST_F(DialogTest, AClickOnExecuteAndTheReturnKeyRunTheUpgradeInTheWindow)
{
    // Each pass builds a new target and dialog, so the second upgrade starts from a transmitter
    // the first one never touched.
    for (const bool byEnterKey : {false, true}) {
        SCOPED_TRACE(byEnterKey ? "Enter" : "Execute");
        StartDialog();
        WaitForDetection();
        if (byEnterKey)
            QTest::keyClick(QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : dialog.get(),
                            Qt::Key_Return);
        else
            QTest::mouseClick(Control(ctl::kExecute), Qt::LeftButton);
        // The text alone is not enough: the session must also have left its busy state before the
        // results are read.
        ASSERT_TRUE(WaitFor([this] { return Text(ctl::kProgressText) == "Complete!" && !Session().m_bBusy; }));
        ASSERT_TRUE(WaitUntilIdle());
        EXPECT_TRUE(dialog->isVisible()) << "Enter never closes the dialog";
        EXPECT_TRUE(prompts.messages.empty());
        EXPECT_EQ(FlashStart(*target, kSampleImageSize), MakeSampleImage());
        // The timer must have been started by the upgrade itself; only then is it fired by hand to
        // read the new version.
        ASSERT_TRUE(dialog->IsTimerRunning(CVUROzuzDlg::kVersionTimer));
        FireVersionTimer();
        EXPECT_EQ(Text(ctl::kInstalledVersion), "TX_Zarn_Can_V1010");
        EXPECT_EQ(Text(ctl::kStatus), "Connected");
        EXPECT_TRUE(Control(ctl::kMode)->isEnabled());
        if (!byEnterKey)
            SaveScreenshot("dialog-upgraded");
        // The dialog was given a reference to the platform, which the next StartDialog replaces,
        // so the dialog has to go first.
        dialog.reset();
    }
}


TEST_F(DialogTest, ModeChangesSetTheButtonTextsAndTheDumpLengthField)
{
    StartDialog();
    WaitForDetection();
    const struct {
        int mode;
        const char* execute;
        const char* codeButton;
        bool dumpLengthShown;
    } cases[] = {{0, "Download", "Code", false}, {2, "Dump", "Path", true}, {1, "Burn", "Code", false}};
    // The dump mode stands in the middle on purpose for the checks: the step from 2 to 1 shows
    // that the length field is hidden and disabled again, not merely absent from the start.
    for (const auto& c : cases) {
        ChooseMode(c.mode);
        EXPECT_EQ(Text(ctl::kExecute), c.execute) << c.mode;
        EXPECT_EQ(Text(ctl::kCodeButton), c.codeButton) << c.mode;
        EXPECT_EQ(IsShown(ctl::kDumpLength), c.dumpLengthShown) << c.mode;
        EXPECT_EQ(Control(ctl::kDumpLength)->isEnabled(), c.dumpLengthShown) << c.mode;
        EXPECT_EQ(IsShown(ctl::kBytesCaption), c.dumpLengthShown) << c.mode;
    }
    EXPECT_FALSE(Session().m_bNeedReboot);
    EXPECT_TRUE(prompts.messages.empty());
}


TEST_F(DialogTest, AWorkersQuestionIsAModalBoxUnderWarningThatTheWorkerWaitsFor)
{
    SimConfig config;
    config.startInLoader = true;
    // Version 1020 is installed and the sample image is 1010, so the upgrade would go backwards
    // and the worker has to ask.
    config.installedFirmware = "TX_Zarn_Can_V1020.bin";
    StartDialog(config);
    WaitForDetection();
    QtUserPrompts realBoxes;
    // The scripted prompts pass the question on to real message boxes, so there is a widget for
    // the watcher to find.
    prompts.forwardTo = &realBoxes;
    QString title;
    QString text;
    bool modal = false;
    // A modal box runs its own event loop, and the test function does not continue until it
    // closes. A timer still fires inside that loop and can read the box and press its button.
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // A filled title means that the box has been answered; later ticks leave everything as
        // recorded.
        if (box == nullptr || !title.isEmpty())
            return;
        // Everything is copied before the click, because the click ends the box and the pointer
        // may not be used after it.
        title = box->windowTitle();
        text = box->text();
        modal = box->isModal();
        box->button(QMessageBox::Cancel)->click();
    });
    watcher.start(0);
    QTest::mouseClick(Control(ctl::kExecute), Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return !title.isEmpty(); }));
    // The answer has only just been given when the title is seen; the worker still has to receive
    // it and finish before the flash is compared.
    ASSERT_TRUE(WaitUntilIdle());
    watcher.stop();
    EXPECT_EQ(title.toStdString(), "Warning!!");
    EXPECT_EQ(text.toStdString(), "Update File Version is old!\nContinue to upgrade?");
    EXPECT_TRUE(modal);
    // Cancel: nothing of the image was written.
    const std::vector<std::uint8_t> image = MakeSampleImage();
    EXPECT_NE(FlashStart(*target, 64), std::vector<std::uint8_t>(image.begin(), image.begin() + 64));
}

// The dialog holds logind's sleep and shutdown lock (python-dbusmock's, on a private bus) while it
// writes the flash, and gives it back once the upgrade has ended.
TEST_F(DialogTest, ExecuteHoldsLogindsLockWhileTheFlashIsWritten)
{
    const MockLogind logind;
    ASSERT_EQ(logind.Failure(), "");
    LogindInhibitor lock(trace);
    // Has to be set before StartDialog, which passes the inhibitor on when it constructs the
    // dialog.
    inhibitor = &lock;
    SimConfig config;
    config.startInLoader = true;
    StartDialog(config);
    WaitForDetection();

    // At every flash write, on the device worker while the dialog waits: what logind holds.
    struct HeldAtWrites final : TraceSink {
        explicit HeldAtWrites(const MockLogind& logind) : logind(logind) {}
        void Write(std::string_view line) override
        {
            // The prefix takes 12 characters with two-digit codes, "[sim] " and twice two digits
            // and a space, so it fits with its terminator.
            char write[16];
            std::snprintf(write, sizeof write, "[sim] %02X %02X ", kBootOpcode, ibr::kWrite);
            // Searching backwards from position 0 can match only at the start of the line, which
            // makes this a prefix test.
            if (line.rfind(write, 0) == 0)
                counts.push_back(logind.Inhibitors().size());
        }
        const MockLogind& logind;
        std::vector<std::size_t> counts;
    } held(logind);
    // Attached after the detection, so only commands sent from here on are looked at.
    target->TraceCommandsTo(&held);
    QTest::mouseClick(Control(ctl::kExecute), Qt::LeftButton);
    ASSERT_TRUE(WaitUntilIdle());
    // The sink is a local of this test while the target lives on in the fixture, so it is detached
    // once no worker can write to it.
    target->TraceCommandsTo(nullptr);
    EXPECT_EQ(Session().m_outcome, Outcome::Done);
    // Without a recorded write the next comparison would hold trivially, as two empty lists are
    // equal.
    ASSERT_FALSE(held.counts.empty());
    // One lock at each write: three writes, for example, must give 1, 1, 1. A 0 would be a write
    // without the lock, a 2 a lock taken twice.
    EXPECT_EQ(held.counts, std::vector<std::size_t>(held.counts.size(), 1u));
    EXPECT_TRUE(logind.WaitForInhibitorCount(0)) << "given back after the upgrade";
    EXPECT_FALSE(lock.IsHeld());
}
