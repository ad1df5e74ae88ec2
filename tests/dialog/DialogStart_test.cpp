// The dialog as a user first sees it, and the ways it ends.
#include "tests/dialog/DialogLogicHarness.h"

#include "boot/daverivur.h"
#include "dialog/ControlIds.h"

#include <algorithm>

namespace {

// Everything a user sees at start besides the picture and the captions.
const std::vector<int> kShownAtStart{ctl::kStatus,   ctl::kCodeFileName, ctl::kCodeFileDate, ctl::kInstalledVersion,
                                     ctl::kProgress, ctl::kProgressText, ctl::kExecute,      ctl::kExit};

}  // namespace

TEST_F(DialogLogicTest, StartsWithTheTemplateTextsTheDefaultImageAndConnectsByItself)
{
    StartDialog();
    EXPECT_EQ(Text(ctl::kInstalledVersion), "Unknown");
    EXPECT_EQ(Text(ctl::kExecute), "Upgrade");
    EXPECT_EQ(view->modes, (std::vector<std::string>{"Download to SRAM                     ",
                                                     "Download to SPI Flash                ",
                                                     "Dump SPI Flash with                  "}));
    EXPECT_EQ(view->mode, 1);
    EXPECT_EQ(Text(ctl::kProductCaption), "Qmv7 Transmitter for");
    EXPECT_EQ(Text(ctl::kOffsetDisplay), "0");
    EXPECT_EQ(Text(ctl::kNumberDisplay), "0");
    EXPECT_EQ(Text(ctl::kNumber), "1");
    EXPECT_EQ(Text(ctl::kOffset), "0");
    EXPECT_EQ(view->controls.at(ctl::kNumber).limit, 8);
    EXPECT_EQ(view->controls.at(ctl::kOffset).limit, 8);
    EXPECT_TRUE(view->IsChecked(ctl::kCheckId));
    EXPECT_TRUE(view->IsChecked(ctl::kCodeSelected));
    EXPECT_TRUE(view->acceptsFiles);
    EXPECT_EQ(view->timers.at(DialogLogic::kFileTimer), 2000);
    EXPECT_NE(view->monitor, nullptr);
    EXPECT_EQ(view->controls.at(ctl::kProgress).toolTip, "Current Progress ");
    EXPECT_EQ(view->controls.at(ctl::kOffsetDisplay).toolTip, "Doblue click to modify the offset address");
    // The sample image in the working folder is the default image.
    EXPECT_EQ(Text(ctl::kCodeFileName), "TX_Zarn_Can_V1010.bin");
    EXPECT_EQ(Text(ctl::kCodeFileSize), "176.76 KBytes");
    EXPECT_EQ(Session().m_nCodeFileSize, 181000);
    for (const auto& [id, control] : view->controls) {
        const bool expected = std::find(kShownAtStart.begin(), kShownAtStart.end(), id) != kShownAtStart.end();
        EXPECT_EQ(control.shown, expected) << "control " << id;
    }

    WaitForDetection();
    EXPECT_EQ(Text(ctl::kStatus), "Connected");
    EXPECT_EQ(Text(ctl::kInstalledVersion), "TX_Zarn_Can_V1000");
    // The button the operations free again stays undrawn, as the other controls switched off at start.
    EXPECT_TRUE(IsEnabled(ctl::kCodeButton));
    EXPECT_FALSE(IsShown(ctl::kCodeButton));
}

// --simulate plugs the simulated transmitter in only once no detection runs: an arrival during
// one would go unnoticed and leave the dialog at "Disconnected".
TEST_F(DialogLogicTest, TheSimulatedTransmitterArrivesOnlyWhileNoDetectionRunsAndIsNoticed)
{
    StartDialog({}, false);
    int plugIns = 0;
    logic->PlugInOnceIdle([&] {
        ++plugIns;
        target->Plug();
    });
    EXPECT_EQ(view->timers.at(DialogLogic::kArrivalTimer), DialogLogic::kArrivalDelayMs);
    WaitForDetection(false);

    Session().m_bBusy = true;  // as while a detection runs
    logic->OnTimer(DialogLogic::kArrivalTimer);
    EXPECT_EQ(plugIns, 0);
    EXPECT_EQ(view->timers.at(DialogLogic::kArrivalTimer), DialogLogic::kArrivalRetryMs);

    Session().m_bBusy = false;
    logic->OnTimer(DialogLogic::kArrivalTimer);
    EXPECT_EQ(plugIns, 1);
    EXPECT_FALSE(view->timers.contains(DialogLogic::kArrivalTimer));
    WaitForDetection();
    EXPECT_EQ(Text(ctl::kStatus), "Connected");
}

TEST_F(DialogLogicTest, ExitEscapeAndTheCloseBoxEndTheDialogAtOnceOutsideTheWriteWindow)
{
    // The program ends with what g_nExitCode holds; no way out may set a status of its own, so the
    // test starts from a value none of them would leave.
    constexpr int kUntouched = 7;
    StartDialog();
    WaitForDetection();
    g_nExitCode = kUntouched;
    view->controls.at(ctl::kNumber).text = "2A";
    logic->OnBnClickedExit();
    EXPECT_EQ(view->ended, 1);
    EXPECT_EQ(Session().m_strNumber, "2A") << "Exit keeps the fields";
    view->ended.reset();
    logic->OnCancel();
    EXPECT_EQ(view->ended, 0);
    EXPECT_TRUE(view->questions.empty());
    EXPECT_EQ(g_nExitCode, kUntouched) << "closing sets no exit status of its own";
    g_nExitCode = -1;
}

TEST_F(DialogLogicTest, UnpluggingTheTargetIsNoticedThroughTheDeviceMonitor)
{
    StartDialog();
    WaitForDetection();
    target->Unplug();
    ASSERT_TRUE(WaitFor([this] { return Text(ctl::kStatus) == "Disconnected"; }));
    ASSERT_TRUE(WaitUntilIdle());
    EXPECT_EQ(Text(ctl::kInstalledVersion), "Unknown");
    target->Plug();
    ASSERT_TRUE(WaitFor([this] { return Text(ctl::kStatus) == "Connected"; }));
    ASSERT_TRUE(WaitUntilIdle());
}

TEST_F(DialogLogicTest, ClosingWhileAWorkerWaitsForAnAnswerDoesNotHang)
{
    SimConfig config;
    config.startInLoader = true;
    config.installedFirmware = "TX_Zarn_Can_V1020.bin";
    StartDialog(config);
    WaitForDetection();
    bool closedWhileAsked = false;
    view->whileAsking = [&] {
        // The user closes the window while the question is up; the worker must not keep waiting.
        logic->StopServingWorkers();
        closedWhileAsked = true;
    };
    view->defaultAnswer = true;  // what the box would say: only the close makes it Cancel
    const std::vector<std::uint8_t> before = target->Flash();
    target->ClearSeenCommands();
    logic->OnBnClickedExecute();
    ASSERT_TRUE(WaitFor([&] { return closedWhileAsked; }));
    logic.reset();  // waits for the worker, which got Cancel
    EXPECT_EQ(view->questions.size(), 1u);
    for (const SeenCommand& seen : target->SeenCommands()) {
        EXPECT_NE(seen.SubCommand(), ibr::kBlockErase) << "nothing erased after the Cancel";
        EXPECT_NE(seen.SubCommand(), ibr::kWrite) << "nothing written after the Cancel";
    }
    EXPECT_EQ(target->Flash(), before);
}

TEST_F(DialogLogicTest, TheContextMenuOffersAnotherImageBesideAboutExceptWhileBusyOrDumping)
{
    StartDialog();
    WaitForDetection();
    const auto entries = [this] {
        std::vector<std::string> shown;
        for (const ContextMenuEntry& entry : logic->ContextMenu())
            shown.push_back(entry.text + (entry.enabled ? "" : " (disabled)"));
        return shown;
    };
    const std::string openImage = "Open image\u2026";
    const std::string about = "About Viridu Revi(&A)...";
    EXPECT_EQ(entries(), (std::vector<std::string>{openImage, about}));

    const auto small = MakeFile("small.bin", 9);
    view->files = {small.string()};
    logic->OnContextCommand(DialogLogic::kOpenImageCommand);
    ASSERT_EQ(view->fileRequests.size(), 1u);
    EXPECT_FALSE(view->fileRequests[0].save);
    EXPECT_EQ(Session().CopyPaths().codePath, small.string());
    EXPECT_EQ(Text(ctl::kCodeFileName), "small.bin");
    EXPECT_EQ(Text(ctl::kCodeFileSize), "9 Bytes");

    Session().EnableOperationControls(false);
    EXPECT_EQ(entries(), (std::vector<std::string>{openImage + " (disabled)", about}));
    logic->OnContextCommand(DialogLogic::kOpenImageCommand);
    EXPECT_EQ(view->fileRequests.size(), 1u) << "no chooser while busy";
    Session().EnableOperationControls(true);
    ChooseMode(mode::kFlashDump);
    EXPECT_EQ(entries(), (std::vector<std::string>{about}));

    logic->OnContextCommand(DialogLogic::kAboutCommand);
    EXPECT_EQ(view->aboutShown, 1);
}
