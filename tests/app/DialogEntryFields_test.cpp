// The hexadecimal fields of the serial-number option.
#include "tests/app/DialogHarness.h"

#include "app/NewEdit.h"
#include "dialog/ControlIds.h"

#include <QLineEdit>
#include <QTest>

// Types into the dialog's two hexadecimal fields with real key and mouse events. The fixture
// starts with the transmitter unplugged and waits until the dialog shows "Disconnected". The
// dialog tests tick the option first, open a field through its double-click handler, and leave it
// by clicking the bare surface, which takes the focus. The last test needs no dialog and asks the
// character filter directly.
class EntryFieldTest : public DialogTest {
protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        StartDialog({}, false);
        WaitForDetection(false);
        // Widgets get keyboard focus only in the active window; without this the hasFocus() checks
        // below would fail.
        QApplication::setActiveWindow(dialog.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
    }

    void EnableOption()
    {
        dialog->OperationControls().SetChecked(ctl::kSerialOption, true);
        // Called directly, so the test does not rely on SetChecked raising a click.
        dialog->OnBnClickedSerialOption();
    }

    QLineEdit* Edit(int id) const { return qobject_cast<QLineEdit*>(Control(id)); }

    // A click on the dialog's own surface, away from every control.
    void ClickSurface() { QTest::mouseClick(dialog.get(), Qt::LeftButton, {}, QPoint(20, 300)); }
};

TEST_F(EntryFieldTest, TheNumberTakesLowerCaseHexDigitsShownInUpperCaseAndAtMostEight)
{
    EnableOption();
    dialog->OnStnDblclickNumber();
    QLineEdit* number = Edit(ctl::kNumber);
    ASSERT_TRUE(number->isVisible());
    ASSERT_TRUE(number->hasFocus());
    number->clear();
    // As a keyboard sends them: the key and the character it types.
    QTest::keyClick(number, '1');
    QTest::keyClick(number, 'a');
    QTest::keyClick(number, '2');
    // The filter takes lower-case letters only, so a typed capital B leaves "1A2" as it was.
    QTest::keyClick(number, 'B', Qt::ShiftModifier);
    EXPECT_EQ(number->text().toStdString(), "1A2");
    QTest::keyClicks(number, "g;x 3");
    EXPECT_EQ(number->text().toStdString(), "1A23");
    QTest::keyClick(number, Qt::Key_Backspace);
    EXPECT_EQ(number->text().toStdString(), "1A2");
    // Three digits are there already: 4 to 8 fill the field to eight, and 9 finds no room.
    QTest::keyClicks(number, "456789");
    EXPECT_EQ(number->text().toStdString(), "1A245678") << "a ninth character is refused";

    ClickSurface();
    EXPECT_FALSE(number->isVisible());
    EXPECT_TRUE(IsShown(ctl::kNumberDisplay));
    EXPECT_EQ(Text(ctl::kNumberDisplay), "1A245678");
}

// The rule is tested in tests/dialog; here, real keys empty the field and a click elsewhere takes its focus.
TEST_F(EntryFieldTest, ClickingAwayFromAnEmptiedFieldPutsBackItsText)
{
    EnableOption();
    const struct {
        int edit;
        int label;
        void (CVUROzuzDlg::*open)();
        const char* saved;
    } fields[] = {{ctl::kOffset, ctl::kOffsetDisplay, &CVUROzuzDlg::OnStnDblclickOffset, "0"},
                  {ctl::kNumber, ctl::kNumberDisplay, &CVUROzuzDlg::OnStnDblclickNumber, "1"}};
    for (const auto& field : fields) {
        (dialog.get()->*field.open)();
        ASSERT_TRUE(Edit(field.edit)->hasFocus());
        Edit(field.edit)->selectAll();
        QTest::keyClick(Edit(field.edit), Qt::Key_Backspace);
        EXPECT_EQ(Edit(field.edit)->text().toStdString(), "");
        ClickSurface();
        // The edit is checked as well as the label, since it must hold the saved text when next
        // opened.
        EXPECT_EQ(Text(field.edit), field.saved);
        EXPECT_EQ(Text(field.label), field.saved);
        EXPECT_TRUE(IsShown(field.label));
    }
}


TEST(CNewEdit, AcceptsDigitsLowerCaseHexAndBackspaceOnly)
{
    std::string accepted;
    // Codes are tried in ascending order, so the result is sorted: backspace (8), the digits, then
    // a to f. Accepted capitals would appear between the digits and the a.
    for (char16_t code = 0; code < 128; ++code)
        if (CNewEdit::AcceptsCharacter(code))
            accepted += static_cast<char>(code);
    EXPECT_EQ(accepted, "\b0123456789abcdef");
}
