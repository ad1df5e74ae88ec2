// Execute, the Enter key, the modes and the dispatcher's refusals, on the real dialog.
#include "DialogHarness.h"

#include "ControlIds.h"
#include "LogindInhibitor.h"
#include "MockLogind.h"
#include "SampleFiles.h"
#include "daverivur.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>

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

TEST_F(DialogTest, ExecuteDoesNothingWithoutATarget)
{
    StartDialog({}, false);
    WaitForDetection(false);
    const std::string progressText = Text(ctl::kProgressText);
    QTest::mouseClick(Control(ctl::kExecute), Qt::LeftButton);
    QTest::keyClick(dialog.get(), Qt::Key_Return);
    EXPECT_FALSE(Session().HasPendingJobs());
    EXPECT_TRUE(target->SeenCommands().empty());
    EXPECT_TRUE(prompts.messages.empty());
    EXPECT_EQ(Text(ctl::kProgressText), progressText);
}

TEST_F(DialogTest, WhileAnUpgradeWaitsForTheUserExecuteAndTheVersionTimerSendNothing)
{
    SimConfig config;
    config.startInLoader = true;
    config.installedFirmware = "TX_Zarn_Can_V1020.bin";  // newer: the upgrade asks before going back
    StartDialog(config);
    WaitForDetection();
    std::size_t seenBefore = 0;
    std::size_t seenAfter = 0;
    bool busyMeanwhile = false;
    prompts.whileAsking = [&] {
        seenBefore = target->SeenCommands().size();
        busyMeanwhile = Session().m_bBusy;
        QTest::mouseClick(Control(ctl::kExecute), Qt::LeftButton);
        dialog->OnTimer(CVUROzuzDlg::kVersionTimer);
        seenAfter = target->SeenCommands().size();
    };
    prompts.answers = {false};
    QTest::mouseClick(Control(ctl::kExecute), Qt::LeftButton);
    ASSERT_TRUE(WaitFor([this] { return !prompts.questions.empty(); }));
    ASSERT_TRUE(WaitUntilIdle());
    EXPECT_TRUE(busyMeanwhile);
    EXPECT_EQ(prompts.questions.front().title.toStdString(), "Warning!!");
    EXPECT_EQ(prompts.questions.front().text.toStdString(), "Update File Version is old!\nContinue to upgrade?");
    EXPECT_GT(seenBefore, 0U);
    EXPECT_EQ(seenAfter, seenBefore);
    EXPECT_EQ(prompts.questions.size(), 1U) << "the second Execute started nothing";
    EXPECT_EQ(Text(ctl::kProgressText), "Cancelled: nothing was written") << "Cancel is no completion";
}

TEST_F(DialogTest, ChoosingSramDownloadWhileTheLoaderRunsAsksForAReboot)
{
    SimConfig config;
    config.startInLoader = true;
    StartDialog(config);
    WaitForDetection();
    ChooseMode(0);
    ASSERT_EQ(prompts.messages.size(), 1U);
    EXPECT_EQ(prompts.messages[0].title.toStdString(), "Vedarer Ovov");
    EXPECT_EQ(prompts.messages[0].text.toStdString(), "Please reboot the target for SDRAM download!");
    EXPECT_EQ(Session().Controls().ModeSelection(), 1);
    EXPECT_EQ(Text(ctl::kExecute), "Download") << "the texts stay as the change set them";
    EXPECT_TRUE(Session().m_bNeedReboot);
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

TEST_F(DialogTest, TheDispatcherRefusesMissingFilesAndUnalignedDataAddresses)
{
    const struct {
        const char* name;
        int mode;
        bool imagePresent;
        const char* dataPath;  // null: no data image selected
        const char* dataAddress;
        const char* message;
    } cases[] = {
        {"no image in flash mode", 1, false, nullptr, "", "Please Check your file!"},
        {"no image for SRAM", 0, false, nullptr, "", "Please Check your file!!"},
        {"data image selected, no path", 1, true, "", "100", "Please Check your file!"},
        {"data address off the page", 1, true, "data.bin", "180", "Start Address must be PAGE alignment (256 bytes)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.imagePresent)
            std::filesystem::remove(folder / kSampleImageName);
        else
            WriteSampleFiles(folder);
        StartDialog();
        WaitForDetection();
        if (c.mode != 1)
            ChooseMode(c.mode);
        if (c.dataPath != nullptr) {
            ControlMap& controls = Session().Controls();
            controls.SetChecked(ctl::kDataSelected, true);
            if (*c.dataPath != '\0')
                Session().SetDataFile(MakeFile(c.dataPath, 1000).string(), c.dataPath);
            controls.SetText(ctl::kDataPath, c.dataPath);
            controls.SetText(ctl::kDataAddress, c.dataAddress);
        }
        target->ClearSeenCommands();
        prompts.messages.clear();
        QTest::mouseClick(Control(ctl::kExecute), Qt::LeftButton);
        ASSERT_TRUE(WaitUntilIdle());
        ASSERT_EQ(prompts.MessageTexts().size(), 1U);
        EXPECT_EQ(prompts.MessageTexts()[0].toStdString(), c.message);
        EXPECT_FALSE(Session().m_bBusy);
        EXPECT_TRUE(target->SeenCommands().empty());
        dialog.reset();
    }
}

// The dialog's Execute takes the request through the same check as ovov: a wrong name, a missing
// loader or an overlapping data image is refused before the loader is sent, with the same text.
TEST_F(DialogTest, ExecuteRefusesWhatOvovRefusesBeforeAnythingIsSent)
{
    const struct {
        const char* name;
        std::function<void()> arrange;
        std::string message;
    } cases[] = {
        {"an image named otherwise",
         [this] {
             const std::string path = MakeFile("firmware.bin", 5000).string();
             Session().Controls().SetText(ctl::kCodePath, path);
             Session().SetCodeFile(path, "firmware.bin");
         },
         "firmware.bin: an image's name is TX_Zarn_Can_V and its version's digits"},
        {"no flash loader", [this] { std::filesystem::remove(folder / kSampleLoaderName); },
         "./Zarn_TTL.zarn (the flash loader): No such file or directory"},
        {"a data image over the code image",
         [this] {
             ControlMap& controls = Session().Controls();
             controls.SetChecked(ctl::kDataSelected, true);
             Session().SetDataFile(MakeFile("data.bin", 1000).string(), "data.bin");
             controls.SetText(ctl::kDataPath, "data.bin");
             controls.SetText(ctl::kDataAddress, "1000");
         },
         "overlaps the code image"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteSampleFiles(folder);
        StartDialog();
        WaitForDetection();
        c.arrange();
        target->ClearSeenCommands();
        prompts.messages.clear();
        QTest::mouseClick(Control(ctl::kExecute), Qt::LeftButton);
        ASSERT_TRUE(WaitUntilIdle());
        ASSERT_EQ(prompts.MessageTexts().size(), 1U);
        EXPECT_NE(prompts.MessageTexts()[0].toStdString().find(c.message), std::string::npos)
            << prompts.MessageTexts()[0].toStdString();
        EXPECT_TRUE(target->SeenCommands().empty()) << "not even the loader";
        EXPECT_EQ(target->CurrentState(), SimulatedTransmitter::State::BootRom);
        dialog.reset();
    }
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

// The dialog holds logind's sleep and shutdown lock (python-dbusmock's, on a private bus) while it
// writes the flash, and gives it back once the upgrade has ended.
TEST_F(DialogTest, ExecuteHoldsLogindsLockWhileTheFlashIsWritten)
{
    const MockLogind logind;
    ASSERT_EQ(logind.Failure(), "");
    LogindInhibitor lock(trace);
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
            char write[16];
            std::snprintf(write, sizeof write, "[sim] %02X %02X ", kBootOpcode, ibr::kWrite);
            if (line.rfind(write, 0) == 0)
                counts.push_back(logind.Inhibitors().size());
        }
        const MockLogind& logind;
        std::vector<std::size_t> counts;
    } held(logind);
    target->TraceCommandsTo(&held);
    QTest::mouseClick(Control(ctl::kExecute), Qt::LeftButton);
    ASSERT_TRUE(WaitUntilIdle());
    target->TraceCommandsTo(nullptr);
    EXPECT_EQ(Session().m_outcome, Outcome::Done);
    ASSERT_FALSE(held.counts.empty());
    EXPECT_EQ(held.counts, std::vector<std::size_t>(held.counts.size(), 1u));
    EXPECT_TRUE(logind.WaitForInhibitorCount(0)) << "given back after the upgrade";
    EXPECT_FALSE(lock.IsHeld());
}
