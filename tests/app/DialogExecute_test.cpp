// Execute, the Enter key and the mode list on the real dialog; what they do is the logic's
// (tests/dialog).
#include "DialogHarness.h"

#include "ControlIds.h"
#include "SampleFiles.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <algorithm>

namespace {

std::vector<std::uint8_t> FlashStart(SimulatedTransmitter& target, std::size_t length)
{
    const std::vector<std::uint8_t> flash = target.Flash();
    return {flash.begin(), flash.begin() + static_cast<std::ptrdiff_t>(length)};
}

}  // namespace

TEST_F(DialogTest, ExecuteAndEnterRunTheWholeLoaderUpgradeToTheNewVersion)
{
    for (const bool byEnterKey : {false, true}) {
        SCOPED_TRACE(byEnterKey ? "Enter" : "Execute");
        StartDialog();
        WaitForDetection();
        if (byEnterKey)
            QTest::keyClick(QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : dialog.get(),
                            Qt::Key_Return);
        else
            QTest::mouseClick(Control(ctl::kExecute), Qt::LeftButton);
        ASSERT_TRUE(WaitFor([this] { return Text(ctl::kProgressText) == "Complete!" && !Session().m_bBusy; }));
        ASSERT_TRUE(WaitUntilIdle());
        EXPECT_TRUE(dialog->isVisible()) << "Enter never closes the dialog";
        EXPECT_TRUE(prompts.messages.empty());
        EXPECT_EQ(FlashStart(*target, kSampleImageSize), MakeSampleImage());
        ASSERT_TRUE(dialog->IsTimerRunning(CVUROzuzDlg::kVersionTimer));
        FireVersionTimer();
        EXPECT_EQ(Text(ctl::kInstalledVersion), "TX_Zarn_Can_V1010");
        EXPECT_EQ(Text(ctl::kStatus), "Connected");
        EXPECT_TRUE(Control(ctl::kMode)->isEnabled());
        if (!byEnterKey)
            SaveScreenshot("dialog-upgraded");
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
    config.installedFirmware = "TX_Zarn_Can_V1020.bin";
    StartDialog(config);
    WaitForDetection();
    QtUserPrompts realBoxes;
    prompts.forwardTo = &realBoxes;
    QString title;
    QString text;
    bool modal = false;
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr || !title.isEmpty())
            return;
        title = box->windowTitle();
        text = box->text();
        modal = box->isModal();
        box->button(QMessageBox::Cancel)->click();
    });
    watcher.start(0);
    QTest::mouseClick(Control(ctl::kExecute), Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return !title.isEmpty(); }));
    ASSERT_TRUE(WaitUntilIdle());
    watcher.stop();
    EXPECT_EQ(title.toStdString(), "Warning!!");
    EXPECT_EQ(text.toStdString(), "Update File Version is old!\nContinue to upgrade?");
    EXPECT_TRUE(modal);
    // Cancel: nothing of the image was written.
    const std::vector<std::uint8_t> image = MakeSampleImage();
    EXPECT_NE(FlashStart(*target, 64), std::vector<std::uint8_t>(image.begin(), image.begin() + 64));
}
