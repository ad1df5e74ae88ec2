// What a screen reader hears of the dialog, through Qt's accessibility interfaces.
#include "tests/app/DialogHarness.h"

#include "dialog/ControlIds.h"
#include "dialog/ProgressBarText.h"
#include "dialog/ValueCaptions.h"

#include <QAccessible>
#include <QSet>
#include <QTest>

TEST_F(DialogTest, TheProgressBarIsNamedAndDescribedByItsStep)
{
    StartDialog();
    WaitForDetection();
    QAccessibleInterface* bar = QAccessible::queryAccessibleInterface(Control(ctl::kProgress));
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->text(QAccessible::Name).toStdString(), kProgressBarName);
    dialog->OperationControls().SetText(ctl::kProgressText, "Block Erasing ...");
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->text(QAccessible::Description) == "Block Erasing ..."; }));
}

// Only what is shown, captions before their values: the tree lists the dialog's shown controls and
// no hidden one, in reading order.
TEST_F(DialogTest, TheAccessibleTreeHoldsTheShownControlsInReadingOrder)
{
    StartDialog();
    WaitForDetection();
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(dialog.get());
    ASSERT_NE(window, nullptr);
    QSet<QObject*> listed;
    int lastTop = -1;
    for (int i = 0; i < window->childCount(); ++i) {
        QAccessibleInterface* child = window->child(i);
        ASSERT_NE(child, nullptr);
        auto* widget = qobject_cast<QWidget*>(child->object());
        ASSERT_NE(widget, nullptr);
        EXPECT_FALSE(widget->isHidden()) << widget->metaObject()->className();
        EXPECT_EQ(window->indexOfChild(child), i);
        EXPECT_GE(widget->geometry().bottom(), lastTop) << "reading order";
        lastTop = widget->geometry().top();
        listed.insert(widget);
    }
    int hidden = 0;
    for (QWidget* child : dialog->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (child->isWindow())
            continue;
        hidden += child->isHidden() ? 1 : 0;
        EXPECT_EQ(listed.contains(child), !child->isHidden()) << child->metaObject()->className();
    }
    EXPECT_GT(hidden, 0) << "the dialog hides some of its controls";
    // The status ("Connected") is one of them.
    const int status = window->indexOfChild(QAccessible::queryAccessibleInterface(Control(ctl::kStatus)));
    EXPECT_GE(status, 0);
}

// A value ("Connected") is labelled by its caption, and the caption says which value it labels.
TEST_F(DialogTest, EachValueIsLabelledByItsCaption)
{
    StartDialog();
    WaitForDetection();
    for (const ValueCaption& pair : kValueCaptions) {
        const std::string caption(pair.caption);
        QAccessibleInterface* value = QAccessible::queryAccessibleInterface(Control(pair.valueId));
        ASSERT_NE(value, nullptr) << caption;
        const auto labels = value->relations(QAccessible::Label);
        ASSERT_EQ(labels.size(), 1) << caption;
        EXPECT_EQ(labels.front().first->text(QAccessible::Name).toStdString(), caption);
        const auto labelled = labels.front().first->relations(QAccessible::Labelled);
        ASSERT_EQ(labelled.size(), 1) << caption;
        EXPECT_EQ(labelled.front().first->object(), Control(pair.valueId)) << caption;
    }
}
