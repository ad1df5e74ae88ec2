// The value labels and the step text: whole texts where the layout has room, elided in the middle
// where it has not, and the whole text as a tooltip.
#include "tests/app/DialogHarness.h"

#include "app/AboutDlg.h"
#include "app/ElidingLabel.h"
#include "controls/MacProgressCtrl.h"
#include "dialog/ControlIds.h"
#include "sim/SampleFiles.h"

#include <QHelpEvent>
#include <QMenu>
#include <QMessageBox>
#include <QTest>
#include <QToolTip>

namespace {

const std::string kDefaultName = "TX_Zarn_Can_V1010.bin";

// The width the label's font needs for its whole text.
int NeededWidth(const ElidingLabel& label)
{
    return label.fontMetrics().horizontalAdvance(label.text());
}

// What hovering over the label shows.
std::string HoverText(ElidingLabel& label)
{
    QToolTip::hideText();  // goes away on an event of its own
    if (!QTest::qWaitFor([] { return !QToolTip::isVisible(); }))
        return "(an earlier tooltip stays)";
    const QPoint at = label.rect().center();
    QHelpEvent hover(QEvent::ToolTip, at, label.mapToGlobal(at));
    QCoreApplication::sendEvent(&label, &hover);
    return QToolTip::isVisible() ? QToolTip::text().toStdString() : std::string();
}

}  // namespace

TEST_F(DialogTest, ValueLabelsShowTheWholeImageNameAndStayClearOfTheirNeighbours)
{
    StartDialog();
    WaitForDetection();
    ASSERT_EQ(Text(ctl::kCodeFileName), kDefaultName);
    // An installed name as long as the image's.
    dialog->OperationControls().SetText(ctl::kInstalledVersion, kDefaultName);

    for (const int id : {ctl::kCodeFileName, ctl::kInstalledVersion}) {
        SCOPED_TRACE(id);
        auto* label = dialog->Controls().Get<ElidingLabel>(id);
        ASSERT_NE(label, nullptr);
        EXPECT_GE(label->contentsRect().width(), NeededWidth(*label));
        EXPECT_EQ(label->DisplayedText().toStdString(), kDefaultName);
        EXPECT_EQ(HoverText(*label), kDefaultName);
    }
    for (const int id : {ctl::kCodeFileName, ctl::kInstalledVersion}) {
        SCOPED_TRACE(id);
        const QRect place = Control(id)->geometry();
        EXPECT_TRUE(dialog->rect().contains(place));
        for (const QWidget* other : dialog->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (other != Control(id) && !other->isHidden() && !other->isWindow()) {
                EXPECT_FALSE(place.intersects(other->geometry())) << other->objectName().toStdString();
            }
    }
}

// Each step's text is written whole inside the progress bar with the bar's percentage, the bar
// shows the part not reached yet, and hovering shows the step that runs now.
TEST_F(DialogTest, TheStepTextIsWrittenWholeInsideTheBarWithItsPercentageAndTheTooltipFollowsIt)
{
    StartDialog();
    WaitForDetection();
    auto* bar = dialog->Controls().Get<CMacProgressCtrl>(ctl::kProgress);
    ASSERT_NE(bar, nullptr);
    ControlMap& controls = dialog->OperationControls();
    controls.SetProgress(42);
    for (const std::string step : {"Write CODE to SPI Flash ...", "Block Erasing ...", "Download to SPI Falsh"}) {
        SCOPED_TRACE(step);
        controls.SetText(ctl::kProgressText, step);
        const QString shown = dialog->ProgressBarText();
        EXPECT_EQ(shown.toStdString(), step + "  42 %");
        EXPECT_LT(bar->fontMetrics().horizontalAdvance(shown), bar->width());
        EXPECT_EQ(bar->toolTip().toStdString(), step);
        EXPECT_EQ(Control(ctl::kProgressText)->toolTip().toStdString(), step);
        EXPECT_EQ(Text(ctl::kProgressText), step) << "the control still holds the whole text";
    }
    SaveScreenshot("dialog-step-in-bar");

    // The empty part in its own colour inside a frame, the filled part the bar's.
    const QImage shot = bar->grab().toImage();
    EXPECT_EQ(shot.pixelColor(0, 0), QColor(128, 128, 136)) << "frame";
    EXPECT_EQ(shot.pixelColor(bar->width() - 3, bar->height() / 2), QColor(232, 232, 236)) << "empty part";
    EXPECT_EQ(shot.pixelColor(3, bar->height() / 2), QColor(153, 153, 211)) << "filled part: the bar's lightest shade";

    controls.SetText(ctl::kProgressText, "");
    EXPECT_EQ(dialog->ProgressBarText().toStdString(), "42 %");
    EXPECT_EQ(bar->toolTip().toStdString(), "Current Progress ") << "its own tip again";
}

// One face in every window of the program: the dialog's, in its message boxes, menus and About box.
TEST_F(DialogTest, MessageBoxesMenusAndTheAboutBoxShowTheDialogsFontFamily)
{
    StartDialog();
    const QString family = dialog->font().family();
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Warning"), QStringLiteral("text"));
    QMenu menu;
    CAboutDlg about(dialog.get());
    for (const QWidget* window : std::initializer_list<const QWidget*>{&box, &menu, &about})
        EXPECT_EQ(window->font().family(), family) << window->metaObject()->className();
}

// The picture buttons show their state: washed out while disabled, ringed while they have focus.
TEST_F(DialogTest, PictureButtonsShowFocusAndADisabledLook)
{
    StartDialog();
    WaitForDetection();
    dialog->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
    QWidget* execute = Control(ctl::kExecute);
    ASSERT_NE(execute, nullptr);
    execute->setEnabled(true);
    Control(ctl::kExit)->setFocus();
    const QImage plain = execute->grab().toImage();
    execute->setFocus();
    ASSERT_TRUE(execute->hasFocus());
    EXPECT_NE(execute->grab().toImage(), plain) << "focus shows";
    Control(ctl::kExit)->setFocus();
    execute->setEnabled(false);
    EXPECT_NE(execute->grab().toImage(), plain) << "disabled shows";
    execute->setEnabled(true);
    EXPECT_EQ(execute->grab().toImage(), plain);
}
