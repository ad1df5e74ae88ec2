// The dialog as a user first sees it, and the ways it ends.
#include "tests/app/DialogHarness.h"

#include "app/PictureButton.h"
#include "dialog/ControlIds.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QLabel>
#include <QTest>
#include <QTimer>

namespace {

// Everything a user sees at start besides the picture: the unnumbered captions and these.
// The step text (control 1002) is written inside the progress bar.
const std::vector<int> kVisibleAtStart{ctl::kStatus,   ctl::kCodeFileName, ctl::kCodeFileDate, ctl::kInstalledVersion,
                                       ctl::kProgress, ctl::kExecute,      ctl::kExit};

}  // namespace

TEST_F(DialogTest, StartsOverItsPictureWithTheTemplateTextsAndConnectsByItself)
{
    StartDialog();
    EXPECT_EQ(dialog->windowTitle().toStdString(), "Vedarer Ovov v1.4");
    EXPECT_EQ(dialog->size(), QSize(723, 486));
    EXPECT_EQ(dialog->minimumSize(), dialog->maximumSize()) << "not resizable";
    EXPECT_FALSE(dialog->windowIcon().isNull());
    EXPECT_EQ(dialog->Controls().Get<PictureButton>(ctl::kExecute)->Picture().size(), QSize(114, 25));
    EXPECT_EQ(dialog->Controls().Get<PictureButton>(ctl::kExit)->Picture().size(), QSize(76, 25));
    EXPECT_EQ(Text(ctl::kInstalledVersion), "Unknown");
    EXPECT_EQ(Text(ctl::kExecute), "Upgrade");
    EXPECT_EQ(dialog->OperationControls().ModeSelection(), 1);
    EXPECT_EQ(Text(ctl::kProductCaption), "Qmv7 Transmitter for");
    EXPECT_EQ(Text(ctl::kOffsetDisplay), "0");
    EXPECT_EQ(Text(ctl::kNumberDisplay), "0");
    EXPECT_EQ(Text(ctl::kNumber), "1");
    EXPECT_EQ(Text(ctl::kOffset), "0");
    // The sample image in the working folder is the default image.
    EXPECT_EQ(Text(ctl::kCodeFileName), "TX_Zarn_Can_V1010.bin");
    EXPECT_EQ(Text(ctl::kCodeFileSize), "176.76 KBytes");
    EXPECT_EQ(Session().m_nCodeFileSize, 181000);

    for (const auto& [id, control] : dialog->Controls().All()) {
        const bool expected = std::find(kVisibleAtStart.begin(), kVisibleAtStart.end(), id) != kVisibleAtStart.end();
        EXPECT_EQ(!control->isHidden(), expected) << "control " << id;
    }
    std::vector<std::string> captions;
    for (const QWidget* caption : dialog->Controls().Unnumbered()) {
        EXPECT_TRUE(caption->isVisible());
        captions.push_back(static_cast<const QLabel*>(caption)->text().toStdString());
    }
    EXPECT_EQ(captions, (std::vector<std::string>{"Current Status:", "Firmware Version  Currently Installed:",
                                                  "Firmware Upgrade To:", "Release Date:", "Mini USB Cable", "PC",
                                                  "HOLD Test Button  and Switch On", "Transmitter"}));

    WaitForDetection();
    EXPECT_EQ(Text(ctl::kStatus), "Connected");
    EXPECT_EQ(Text(ctl::kInstalledVersion), "TX_Zarn_Can_V1000");
    // The button the operations free again stays undrawn, as the other controls switched off at start.
    EXPECT_TRUE(Control(ctl::kCodeButton)->isEnabled());
    EXPECT_TRUE(Control(ctl::kCodeButton)->isHidden());
    SaveScreenshot("dialog-connected");
}

TEST_F(DialogTest, ControlsSitAtTheirTemplatePlacesInTabOrder)
{
    StartDialog();
    // Dialog units to pixels: x * 7 / 4 and y * 16 / 8, rounded edge by edge.
    EXPECT_EQ(Control(ctl::kExecute)->geometry(), QRect(441, 434, 95, 28));
    EXPECT_EQ(Control(ctl::kExit)->geometry(), QRect(634, 434, 66, 28));
    EXPECT_EQ(Control(ctl::kProgress)->geometry(), QRect(2, 432, 437, 32));
    EXPECT_EQ(Control(ctl::kStatus)->geometry(), QRect(165, 346, 124, 16));

    // The numbered controls in the order of the dialog's template.
    using namespace ctl;
    const std::vector<int> expected{kStatus,
                                    kCodeButton,
                                    kCodePathText,
                                    kChipIdentity,
                                    kExecute,
                                    kExit,
                                    kReconnect,
                                    kProgress,
                                    kProgressText,
                                    kDumpLength,
                                    kBytesCaption,
                                    kCodeFileName,
                                    kMode,
                                    kPathCaption,
                                    kReleasedDateCaption,
                                    kUpgradeToCaption,
                                    kCodeFileDate,
                                    kCodePath,
                                    kSizeCaption,
                                    kSerialOption,
                                    kOffset,
                                    kNumberCaption,
                                    kOffsetCaption,
                                    kOffsetDisplay,
                                    kNumberDisplay,
                                    kSerialOptionCaption,
                                    kCodeSelected,
                                    kDataPath,
                                    kDataFileName,
                                    kDataDateCaption,
                                    kDataFileDate,
                                    kDataSizeCaption,
                                    kDataFileSize,
                                    kDataButton,
                                    kCodeFileSize,
                                    kDataSelected,
                                    kAddressCaption,
                                    kAddressPrefix,
                                    kIdText,
                                    kIdHex,
                                    kWriteId,
                                    kReadIdHex,
                                    kInstalledVersion,
                                    kGetVersion,
                                    kCheckId,
                                    kDataAddress,
                                    kNumber,
                                    kProductCaption,
                                    kFileNameCaption};
    std::vector<QWidget*> numbered;
    for (const int id : expected)
        numbered.push_back(Control(id));
    // The focus chain from the first of them, the unnumbered captions and Qt's own widgets left out.
    std::vector<int> chain{kStatus};
    for (QWidget* next = Control(kStatus)->nextInFocusChain(); next != Control(kStatus);
         next = next->nextInFocusChain()) {
        const auto at = std::find(numbered.begin(), numbered.end(), next);
        if (at != numbered.end())
            chain.push_back(expected[static_cast<std::size_t>(at - numbered.begin())]);
    }
    EXPECT_EQ(chain, expected);
}

TEST_F(DialogTest, ValueLabelsAreBlueOnWhiteAndCaptionsKeepTheirTextColour)
{
    StartDialog();
    const QPalette value = Control(ctl::kOffsetDisplay)->palette();
    EXPECT_EQ(value.color(QPalette::WindowText), QColor(0, 0, 255));
    EXPECT_EQ(value.color(QPalette::Window), QColor(255, 255, 255));
    const QPalette caption = Control(ctl::kOffsetCaption)->palette();
    EXPECT_EQ(caption.color(QPalette::Active, QPalette::WindowText),
              QApplication::palette().color(QPalette::Active, QPalette::WindowText));
    EXPECT_EQ(caption.color(QPalette::Window), QColor(255, 255, 255));
    EXPECT_EQ(Control(ctl::kNumber)->palette().color(QPalette::Text), QColor(0, 0, 255));

    // What the user sees: blue pixels where the status value is written.
    const QImage shot = dialog->grab().toImage();
    const QRect status = Control(ctl::kStatus)->geometry();
    bool blue = false;
    for (int y = status.top(); y <= status.bottom() && !blue; ++y)
        for (int x = status.left(); x <= status.right() && !blue; ++x)
            blue = shot.pixelColor(x, y) == QColor(0, 0, 255);
    EXPECT_TRUE(blue);
}

// The program ends with the status g_nExitCode holds: -1 from the start, and set (to -1 again) only
// when an identity operation finds no device handle. No way out may set one of its own, so the test
// starts from a value that none of them would leave.
TEST_F(DialogTest, ExitEscapeAndTheCloseBoxEndTheDialogLeavingTheExitStatusAsItWas)
{
    constexpr int kUntouched = 7;
    enum class Way { Exit, Escape, CloseBox };
    for (const Way way : {Way::Exit, Way::Escape, Way::CloseBox}) {
        StartDialog();
        WaitForDetection();
        g_nExitCode = kUntouched;
        switch (way) {
        case Way::Exit: QTest::mouseClick(Control(ctl::kExit), Qt::LeftButton); break;
        case Way::Escape: QTest::keyClick(dialog.get(), Qt::Key_Escape); break;
        case Way::CloseBox: dialog->close(); break;
        }
        EXPECT_FALSE(dialog->isVisible());
        EXPECT_EQ(g_nExitCode, kUntouched) << "closing sets no exit status of its own";
        dialog.reset();
    }
    g_nExitCode = -1;
}

// The logic is tested in tests/dialog; here, the monitor's news crosses to the window's thread through Qt's own event
// loop.
TEST_F(DialogTest, AnUnplugReachesTheWindowThroughQtsEventLoop)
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


TEST_F(DialogTest, TheContextMenuOpensTheAboutBox)
{
    StartDialog();
    WaitForDetection();
    QString aboutTitle;
    QTimer::singleShot(0, [&] {
        if (QWidget* about = QApplication::activeModalWidget()) {
            aboutTitle = about->windowTitle();
            about->close();
        }
    });
    dialog->OnSysCommand(CVUROzuzDlg::kAboutCommand);
    EXPECT_EQ(aboutTitle.toStdString(), "About Viridu Revi");
}
