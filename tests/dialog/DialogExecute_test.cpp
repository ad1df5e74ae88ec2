// Execute, the Enter key, the modes and the dispatcher's refusals, as the dialog shows them.
#include "tests/dialog/DialogLogicHarness.h"
#include "tests/support/FlashStart.h"

#include "dialog/ControlIds.h"
#include "sim/SampleFiles.h"

#include <algorithm>
#include <functional>

TEST_F(DialogLogicTest, ExecuteAndEnterRunTheWholeLoaderUpgradeToTheNewVersion)
{
    // StartDialog builds a new target each round, so the Enter round begins with the old firmware
    // again and not with the result of the Execute round.
    for (const bool byEnterKey : {false, true}) {
        SCOPED_TRACE(byEnterKey ? "Enter" : "Execute");
        StartDialog();
        WaitForDetection();
        if (byEnterKey)
            logic->OnEnterKey();
        else
            logic->OnBnClickedExecute();
        // Both conditions are needed: the text tells that the last step was shown, the flag that
        // the operation has let go. WaitUntilIdle then waits for the worker itself.
        ASSERT_TRUE(WaitFor([this] { return Text(ctl::kProgressText) == "Complete!" && !Session().m_bBusy; }));
        ASSERT_TRUE(WaitUntilIdle());
        EXPECT_FALSE(view->ended) << "Enter never closes the dialog";
        EXPECT_TRUE(view->messages.empty());
        // The flash is compared with the whole sample image, so a run that only reports success
        // does not pass.
        EXPECT_EQ(FlashStart(*target, kSampleImageSize), MakeSampleImage());
        EXPECT_EQ(view->progress, 100);
        EXPECT_EQ(view->controls.at(ctl::kProgressText).toolTip, "Complete!") << "the tooltip follows the step";
        ASSERT_TRUE(logic->IsTimerRunning(DialogLogic::kVersionTimer));
        // The timer is fired by hand, because the clock is virtual and the test does not move it
        // on. The new version appears only once this read has run.
        FireVersionTimer();
        EXPECT_EQ(Text(ctl::kInstalledVersion), "TX_Zarn_Can_V1010");
        EXPECT_EQ(Text(ctl::kStatus), "Connected");
        EXPECT_TRUE(IsEnabled(ctl::kMode));
        EndDialog();
    }
}

TEST_F(DialogLogicTest, EveryStepTextIsKeptWholeAndItsTooltipFollowsIt)
{
    StartDialog();
    WaitForDetection();
    std::vector<std::string> steps;
    std::vector<std::string> tips;
    logic->OnBnClickedExecute();
    // The condition doubles as a probe: WaitFor calls it after each batch of posted work, so it
    // sees the texts as they go by.
    ASSERT_TRUE(WaitFor([&] {
        const std::string step = Text(ctl::kProgressText);
        // Only a change of text is recorded, so polling the same step many times still gives one
        // entry. The tooltip is taken at the same moment, and one that lagged behind would make
        // the two lists differ.
        if (steps.empty() || steps.back() != step) {
            steps.push_back(step);
            tips.push_back(view->controls.at(ctl::kProgressText).toolTip);
        }
        return step == "Complete!" && !Session().m_bBusy;
    }));
    EXPECT_EQ(tips, steps);
    EXPECT_NE(std::find(steps.begin(), steps.end(), "Download to SPI Falsh"), steps.end());
}

// The window paints between events: what it shows there never has a step's text with another
// step's percentage, so the bar never goes back within a step (erasing ends at 100 %, the writing
// starts at 0 %, the comparison at 0 % again).
TEST_F(DialogLogicTest, AStepsTextAndItsPercentageChangeTogether)
{
    StartDialog();
    WaitForDetection();
    std::vector<std::pair<std::string, int>> painted;
    // Each distinct pair of text and percentage is kept once, in the order in which it could have
    // been painted.
    view->betweenEvents = [&] {
        std::pair<std::string, int> shown{Text(ctl::kProgressText), view->progress};
        if (painted.empty() || painted.back() != shown)
            painted.push_back(std::move(shown));
    };
    logic->OnBnClickedExecute();
    ASSERT_TRUE(WaitFor([this] { return Text(ctl::kProgressText) == "Complete!" && !Session().m_bBusy; }));
    // The callback refers to the local list, while the view lives on until TearDown, so it is
    // taken off before the list goes away.
    view->betweenEvents = nullptr;
    std::vector<std::string> steps;
    for (std::size_t i = 0; i < painted.size(); ++i) {
        const auto& [text, percent] = painted[i];
        if (steps.empty() || steps.back() != text)
            steps.push_back(text);
        // Only neighbours with the same text are compared. Erasing at 100 followed by writing at 0
        // is a new step and passes; writing at 40 followed by writing at 0 would fail.
        if (i > 0 && painted[i - 1].first == text) {
            EXPECT_GE(percent, painted[i - 1].second) << "\"" << text << "\" went back";
        }
    }
    // Without this check the loop above would also pass if nothing had been painted at all.
    for (const char* step : {"Block Erasing ...", "Write CODE to SPI Flash ...", "Data Compare..."})
        EXPECT_NE(std::find(steps.begin(), steps.end(), step), steps.end()) << step;
}

// A key pressed to take note of "Complete!" never runs the same upgrade again: the first Enter after
// a run acknowledges its end; the next one, or a click on Execute, runs as always. A refusal is no
// run: Enter after it goes on as before.
TEST_F(DialogLogicTest, TheFirstEnterAfterARunStartsNothingNew)
{
    StartDialog();
    WaitForDetection();
    logic->OnBnClickedExecute();
    ASSERT_TRUE(WaitFor([this] { return Text(ctl::kProgressText) == "Complete!" && !Session().m_bBusy; }));
    ASSERT_TRUE(WaitUntilIdle());
    // The version read left over from the run is done before the commands are cleared, so nothing
    // it sends can be counted against the Enter key.
    FireVersionTimer();
    target->ClearSeenCommands();
    logic->OnEnterKey();
    ASSERT_TRUE(WaitUntilIdle());
    EXPECT_TRUE(target->SeenCommands().empty());
    EXPECT_EQ(Text(ctl::kProgressText), "Complete!");
    EXPECT_TRUE(view->messages.empty());

    logic->OnEnterKey();
    // The text still reads "Complete!" from the first run, so waiting for it alone could end
    // before the second run has begun. The first new command proves the start; only then does the
    // wait for the end mean anything.
    ASSERT_TRUE(WaitFor([this] { return !target->SeenCommands().empty(); })) << "the second Enter runs Execute";
    ASSERT_TRUE(WaitFor([this] { return Text(ctl::kProgressText) == "Complete!" && !Session().m_bBusy; }));
    ASSERT_TRUE(WaitUntilIdle());
    EndDialog();

    // A refused Execute ran nothing: the Enter that follows runs it again at once.
    std::filesystem::remove(folder / kSampleLoaderName);
    StartDialog();
    WaitForDetection();
    logic->OnBnClickedExecute();
    ASSERT_TRUE(WaitUntilIdle());
    // The missing loader gives one message per attempt, so the count tells how often the check
    // ran: one after Execute, two after Enter.
    ASSERT_EQ(view->MessageTexts().size(), 1U);
    logic->OnEnterKey();
    ASSERT_TRUE(WaitUntilIdle());
    EXPECT_EQ(view->MessageTexts().size(), 2U) << "the check ran again";
}

TEST_F(DialogLogicTest, ExecuteDoesNothingWithoutATarget)
{
    StartDialog({}, false);
    WaitForDetection(false);
    const std::string progressText = Text(ctl::kProgressText);
    logic->OnBnClickedExecute();
    logic->OnEnterKey();
    // Nothing is waited for before this check, so it also shows that neither call even queued a
    // job.
    EXPECT_FALSE(Session().HasPendingJobs());
    EXPECT_TRUE(target->SeenCommands().empty());
    EXPECT_TRUE(view->messages.empty());
    EXPECT_EQ(Text(ctl::kProgressText), progressText);
}

TEST_F(DialogLogicTest, WhileAnUpgradeWaitsForTheUserExecuteAndTheVersionTimerSendNothing)
{
    SimConfig config;
    config.startInLoader = true;
    config.installedFirmware = "TX_Zarn_Can_V1020.bin";  // newer: the upgrade asks before going back
    StartDialog(config);
    WaitForDetection();
    std::size_t seenBefore = 0;
    std::size_t seenAfter = 0;
    bool busyMeanwhile = false;
    // This runs while the question is open and the upgrade stands still. It tries both ways of
    // starting something new and counts the target's commands before and after.
    view->whileAsking = [&] {
        seenBefore = target->SeenCommands().size();
        busyMeanwhile = Session().m_bBusy;
        logic->OnBnClickedExecute();
        logic->OnTimer(DialogLogic::kVersionTimer);
        seenAfter = target->SeenCommands().size();
    };
    // The user's answer is Cancel, although the question offers OK as its default.
    view->answers = {false};
    logic->OnBnClickedExecute();
    ASSERT_TRUE(WaitFor([this] { return !view->questions.empty(); }));
    ASSERT_TRUE(WaitUntilIdle());
    EXPECT_TRUE(busyMeanwhile);
    EXPECT_EQ(view->questions.front().title, "Warning!!");
    EXPECT_EQ(view->questions.front().text, "Update File Version is old!\nContinue to upgrade?");
    EXPECT_EQ(view->defaults.front(), DialogView::DefaultAnswer::Ok);
    // The upgrade has already talked to the target when it asks, so the equal counts below are not
    // merely zero compared with zero.
    EXPECT_GT(seenBefore, 0U);
    EXPECT_EQ(seenAfter, seenBefore);
    EXPECT_EQ(view->questions.size(), 1U) << "the second Execute started nothing";
    EXPECT_EQ(Text(ctl::kProgressText), "Cancelled: nothing was written") << "Cancel is no completion";
}

TEST_F(DialogLogicTest, ChoosingSramDownloadWhileTheLoaderRunsAsksForAReboot)
{
    SimConfig config;
    config.startInLoader = true;
    StartDialog(config);
    WaitForDetection();
    // The change is refused after it has begun: the list goes from 0 back to 1, but the button
    // keeps the text of mode 0.
    ChooseMode(0);
    ASSERT_EQ(view->messages.size(), 1U);
    EXPECT_EQ(view->messages[0].title, "Vedarer Ovov");
    EXPECT_EQ(view->messages[0].text, "Please reboot the target for SDRAM download!");
    EXPECT_EQ(view->mode, 1);
    EXPECT_EQ(Text(ctl::kExecute), "Download") << "the texts stay as the change set them";
    EXPECT_TRUE(Session().m_bNeedReboot);
}

TEST_F(DialogLogicTest, ModeChangesSetTheButtonTextsTheCheckBoxesAndTheDumpLengthField)
{
    StartDialog();
    WaitForDetection();
    // The rows run in the order 0, 2, 1, so mode 1 is entered from another mode and its texts have
    // to be set again.
    const struct {
        int mode;
        const char* execute;
        const char* codeButton;
        bool dumpLengthShown;
        bool resetsCheckBoxes;
    } cases[] = {
        {0, "Download", "Code", false, true}, {2, "Dump", "Path", true, true}, {1, "Burn", "Code", false, false}};
    for (const auto& c : cases) {
        // Both boxes are ticked before each change, so a cleared box can only be the work of the
        // change. Modes 0 and 2 clear them, mode 1 leaves them alone.
        view->controls.at(ctl::kSerialOption).checked = true;
        view->controls.at(ctl::kDataSelected).checked = true;
        ChooseMode(c.mode);
        EXPECT_EQ(Text(ctl::kExecute), c.execute) << c.mode;
        EXPECT_EQ(Text(ctl::kCodeButton), c.codeButton) << c.mode;
        EXPECT_EQ(IsShown(ctl::kDumpLength), c.dumpLengthShown) << c.mode;
        EXPECT_EQ(IsEnabled(ctl::kDumpLength), c.dumpLengthShown) << c.mode;
        EXPECT_EQ(IsShown(ctl::kBytesCaption), c.dumpLengthShown) << c.mode;
        EXPECT_EQ(view->controls.at(ctl::kSerialOption).checked, !c.resetsCheckBoxes) << c.mode;
        EXPECT_EQ(view->controls.at(ctl::kDataSelected).checked, !c.resetsCheckBoxes) << c.mode;
        // The box was ticked without its click handler, so in mode 1 it is the mode change that
        // enables the field to match the box.
        EXPECT_EQ(IsEnabled(ctl::kOffset), !c.resetsCheckBoxes) << "the option's fields follow its box";
    }
    // The target was not started in its loader here, so even mode 0 asks for no reboot.
    EXPECT_FALSE(Session().m_bNeedReboot);
    EXPECT_TRUE(view->messages.empty());
}

// The checks every front end makes, each refusal in the text the dialog has always shown for it.
TEST_F(DialogLogicTest, TheDispatcherRefusesBadInputsInTheDialogsOwnTexts)
{
    // Each row breaks one rule. The address 180 is no multiple of 256, whether read as hexadecimal
    // (384) or as decimal. The dump size 2097153 is one byte more than 2 MiB (2097152), the
    // smallest size past the end. The sample image itself, at about 176 KB, serves as the one too
    // large for SRAM.
    const struct {
        const char* name;
        int mode;
        bool imagePresent;
        const char* dataPath;  // null: no data image selected
        const char* dataAddress;
        const char* message;
        const char* dumpLength = nullptr;  // null: as the mode change left it
    } cases[] = {
        {"no image in flash mode", 1, false, nullptr, "", "Please Check your file!"},
        {"no image for SRAM", 0, false, nullptr, "", "Please Check your file!!"},
        {"an image larger than SRAM", 0, true, nullptr, "", "File Size is larger than 32K!!!"},
        {"data image selected, no path", 1, true, "", "100", "Please Check your file!"},
        {"data address off the page", 1, true, "data.bin", "180", "Start Address must be PAGE alignment (256 bytes)"},
        {"no dump size", 2, true, nullptr, "", "Please Check Read Data Size Value", ""},
        {"a dump size past the flash's end", 2, true, nullptr, "", "Please Check Read Data Size Value", "2097153"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The folder is shared by all rows, so a row that needs the image writes the files again
        // after an earlier row removed it. This comes before StartDialog, which looks for the
        // image as it starts.
        if (!c.imagePresent)
            std::filesystem::remove(folder / kSampleImageName);
        else
            WriteSampleFiles(folder);
        StartDialog();
        WaitForDetection();
        // The dialog starts in mode 1, so only the other modes have to be chosen.
        if (c.mode != 1)
            ChooseMode(c.mode);
        if (c.dataPath != nullptr) {
            // The data fields are filled after the mode change, because changing to mode 0 or 2
            // clears the box that selects the data image.
            ControlMap& controls = logic->OperationControls();
            controls.SetChecked(ctl::kDataSelected, true);
            if (*c.dataPath != '\0')
                Session().SetDataFile(MakeFile(c.dataPath, 1000).string(), c.dataPath);
            controls.SetText(ctl::kDataPath, c.dataPath);
            controls.SetText(ctl::kDataAddress, c.dataAddress);
        }
        // The size is typed last, so the mode change cannot replace it.
        if (c.dumpLength != nullptr)
            logic->OperationControls().SetText(ctl::kDumpLength, c.dumpLength);
        target->ClearSeenCommands();
        // Whatever the set-up sent or showed is forgotten here, so the single message and the
        // empty command list below belong to Execute alone.
        view->messages.clear();
        logic->OnBnClickedExecute();
        ASSERT_TRUE(WaitUntilIdle());
        ASSERT_EQ(view->MessageTexts().size(), 1U);
        EXPECT_EQ(view->MessageTexts()[0], c.message);
        EXPECT_FALSE(Session().m_bBusy);
        EXPECT_TRUE(target->SeenCommands().empty());
        EndDialog();
    }
}

// The dialog's Execute takes the request through the same check as ovov: a wrong name, a missing
// loader or an overlapping data image is refused before the loader is sent, with the same fact
// and, where it can change the outcome, what the dialog offers (never ovov's options).
TEST_F(DialogLogicTest, ExecuteRefusesWhatOvovRefusesBeforeAnythingIsSent)
{
    const struct {
        const char* name;
        // The step is stored as a function because it works on the session and controls of a
        // running dialog: it is called after StartDialog and the detection, not when the table is
        // built.
        std::function<void()> arrange;
        std::string message;
    } cases[] = {
        {"an image named otherwise",
         [this] {
             // The size is harmless and the file exists, so only its name can be the reason for
             // the refusal.
             const std::string path = MakeFile("firmware.bin", 5000).string();
             logic->OperationControls().SetText(ctl::kCodePath, path);
             Session().SetCodeFile(path, "firmware.bin");
         },
         "firmware.bin: an image's name is TX_Zarn_Can_V and its version's digits, like TX_Zarn_Can_V1010.bin; the "
         "identity check reads the version from it. Choose an image named so: drop it on the window"},
        {"an image over the identity record",
         [this] {
             // The name is a valid one this time. The size breaks the rule: 300,000 bytes reach
             // past offset 0x40000, which is 262,144, by 37,856 bytes.
             const std::string path = MakeFile("TX_Zarn_Can_V1020.bin", 300'000).string();
             logic->OperationControls().SetText(ctl::kCodePath, path);
             Session().SetCodeFile(path, "TX_Zarn_Can_V1020.bin");
         },
         "it would overwrite the identity record at flash offset 0x40000 that the firmware-ID step writes just "
         "before it. Choose an image of at most 0x40000 bytes"},
        {"no flash loader", [this] { std::filesystem::remove(folder / kSampleLoaderName); },
         "./Zarn_TTL.zarn (the flash loader): No such file or directory"},
        {"a data image over the code image",
         [this] {
             // The code image stays the sample of about 176 KB, so 1000 bytes placed at address
             // 1000 lie wholly inside it.
             ControlMap& controls = logic->OperationControls();
             controls.SetChecked(ctl::kDataSelected, true);
             Session().SetDataFile(MakeFile("data.bin", 1000).string(), "data.bin");
             controls.SetText(ctl::kDataPath, "data.bin");
             controls.SetText(ctl::kDataAddress, "1000");
         },
         "overlaps the code image"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The row without a loader deletes it from the shared folder, and the row after it must be
        // refused for its overlap and not for a missing file.
        WriteSampleFiles(folder);
        StartDialog();
        WaitForDetection();
        c.arrange();
        target->ClearSeenCommands();
        view->messages.clear();
        logic->OnBnClickedExecute();
        ASSERT_TRUE(WaitUntilIdle());
        ASSERT_EQ(view->MessageTexts().size(), 1U);
        const std::string shown = view->MessageTexts()[0];
        // The expected text is searched for within the message, since a row may give only part of
        // it, as the overlap row does.
        EXPECT_NE(shown.find(c.message), std::string::npos) << shown;
        // A double dash would mean that an option of the command line had found its way into the
        // dialog's text.
        EXPECT_EQ(shown.find("--"), std::string::npos) << shown;
        // The first letter is left out, so the word is found with a capital or a small one.
        EXPECT_EQ(shown.find("ncheck"), std::string::npos) << shown;
        EXPECT_TRUE(target->SeenCommands().empty()) << "not even the loader";
        // A loader that had been sent and started would have taken the target out of this state.
        EXPECT_EQ(target->CurrentState(), SimulatedTransmitter::State::BootRom);
        EndDialog();
    }
}

// The keyboard stays alive through a run: Execute is disabled while it runs, focus waits on Exit
// and comes back to Execute at the end; a focus the user moved meanwhile stays where it went.
TEST_F(DialogLogicTest, FocusLeavesADisabledExecuteAndComesBackAfterTheRun)
{
    StartDialog();
    WaitForDetection();
    // The fake click does not move the focus, so the test puts it where a real click would have
    // left it.
    view->focus = ctl::kExecute;
    logic->OnBnClickedExecute();
    ASSERT_TRUE(WaitFor([this] { return Text(ctl::kProgressText) == "Complete!" && !Session().m_bBusy; }));
    ASSERT_TRUE(WaitUntilIdle());
    // The flag covers the whole run, in which the focus may have rested on a disabled control for
    // only a moment. The final focus alone would not show that.
    EXPECT_FALSE(view->focusLeftOnDisabled);
    EXPECT_TRUE(IsEnabled(ctl::kExecute));
    EXPECT_EQ(view->focus, ctl::kExecute);

    ControlMap& controls = logic->OperationControls();  // as the operations reach the window
    controls.Enable(ctl::kExecute, false);
    EXPECT_EQ(view->focus, ctl::kExit);
    // The focus comes back only from where it was parked. Here it has left Exit before Execute is
    // enabled again, so it must not be pulled away from the mode list.
    view->focus = ctl::kMode;  // the user tabbed on
    controls.Enable(ctl::kExecute, true);
    EXPECT_EQ(view->focus, ctl::kMode);
    EXPECT_FALSE(view->focusLeftOnDisabled);
    EndDialog();
}
