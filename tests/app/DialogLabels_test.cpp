// The value labels: whole texts where the layout has room, elided in the middle where it has not,
// and the whole text as a tooltip.
#include "DialogHarness.h"

#include "ControlIds.h"
#include "ElidingLabel.h"
#include "SampleFiles.h"

#include <QHelpEvent>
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
    Session().Controls().SetText(ctl::kInstalledVersion, kDefaultName);

    for (const int id : {ctl::kCodeFileName, ctl::kInstalledVersion}) {
        SCOPED_TRACE(id);
        auto* label = dialog->Controls().Get<ElidingLabel>(id);
        ASSERT_NE(label, nullptr);
        EXPECT_GE(label->contentsRect().width(), NeededWidth(*label));
        EXPECT_EQ(label->DisplayedText().toStdString(), kDefaultName);
        EXPECT_EQ(HoverText(*label), kDefaultName);
    }
    for (const int id : {ctl::kCodeFileName, ctl::kInstalledVersion, ctl::kProgressText}) {
        SCOPED_TRACE(id);
        const QRect place = Control(id)->geometry();
        EXPECT_TRUE(dialog->rect().contains(place));
        for (const QWidget* other : dialog->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (other != Control(id) && !other->isHidden() && !other->isWindow()) {
                EXPECT_FALSE(place.intersects(other->geometry())) << other->objectName().toStdString();
            }
    }
}

TEST_F(DialogTest, AStepTextTooWideForItsPlaceIsElidedInTheMiddleWithTheWholeTextAsTooltip)
{
    StartDialog();
    WaitForDetection();
    const std::string step = "Write CODE to SPI Flash ...";
    Session().Controls().SetText(ctl::kProgressText, step);
    auto* label = dialog->Controls().Get<ElidingLabel>(ctl::kProgressText);
    ASSERT_NE(label, nullptr);
    EXPECT_GT(label->width(), 70) << "wider than its place in the template";
    ASSERT_LT(label->contentsRect().width(), NeededWidth(*label)) << "this step text does not fit";

    const QString shown = label->DisplayedText();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("Wr"))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QStringLiteral("..."))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
    EXPECT_LE(label->fontMetrics().horizontalAdvance(shown), label->contentsRect().width());
    EXPECT_EQ(Text(ctl::kProgressText), step) << "the control still holds the whole text";
    EXPECT_EQ(HoverText(*label), step);

    Session().Controls().SetText(ctl::kProgressText, "Complete!");
    EXPECT_EQ(label->DisplayedText().toStdString(), "Complete!");
    Session().Controls().SetText(ctl::kProgressText, "");
    EXPECT_EQ(HoverText(*label), "") << "no tooltip for an empty text";
}
