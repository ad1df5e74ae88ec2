// The hexadecimal fields of the serial-number option.
#include "tests/dialog/DialogLogicHarness.h"

#include "dialog/ControlIds.h"

// The target starts unplugged in these tests, so Enter or a commit changes only the dialog's own
// fields and sends nothing.
class EntryFieldTest : public DialogLogicTest {
protected:
    void SetUp() override
    {
        // The base step comes first because it creates the working folder and moves into it, and
        // StartDialog takes its paths from there.
        DialogLogicTest::SetUp();
        StartDialog({}, false);
        WaitForDetection(false);
    }

    void EnableOption()
    {
        // The box is ticked by hand before the handler runs, as a click on a real check box
        // changes its state before the click is reported.
        view->controls.at(ctl::kSerialOption).checked = true;
        logic->OnBnClickedSerialOption();
    }

    std::string& Typed(int id) { return view->controls.at(id).text; }
};

TEST_F(EntryFieldTest, ADoubleClickOpensTheFieldAndLeavingItShowsItsValue)
{
    EnableOption();
    logic->OnStnDblclickNumber();
    EXPECT_TRUE(IsShown(ctl::kNumber));
    EXPECT_FALSE(IsShown(ctl::kNumberDisplay));
    EXPECT_EQ(view->focus, ctl::kNumber);
    // The fake view only records where the focus went, so the test delivers the focus event
    // itself.
    logic->OnEnSetfocusNumber();
    Typed(ctl::kNumber) = "1A245678";
    logic->CommitEntryFields();
    EXPECT_FALSE(IsShown(ctl::kNumber));
    EXPECT_TRUE(IsShown(ctl::kNumberDisplay));
    EXPECT_EQ(Text(ctl::kNumberDisplay), "1A245678");
}

TEST_F(EntryFieldTest, LeavingAnEmptiedFieldPutsBackTheTextItHadWhenItGotTheFocus)
{
    EnableOption();
    const struct {
        int edit;
        int label;
        // Pointers to the handlers let one loop take both fields through the same steps.
        void (DialogLogic::*open)();
        void (DialogLogic::*focus)();
        const char* saved;
    } fields[] = {
        {ctl::kOffset, ctl::kOffsetDisplay, &DialogLogic::OnStnDblclickOffset, &DialogLogic::OnEnSetfocusOffset, "0"},
        {ctl::kNumber, ctl::kNumberDisplay, &DialogLogic::OnStnDblclickNumber, &DialogLogic::OnEnSetfocusNumber, "1"}};
    // For the offset: the focus handler notes "0", the test clears the field, and the commit
    // writes "0" back to the edit and its label. The number goes the same way with "1".
    for (const auto& field : fields) {
        (logic.get()->*field.open)();
        (logic.get()->*field.focus)();
        Typed(field.edit).clear();
        logic->CommitEntryFields();
        EXPECT_EQ(Text(field.edit), field.saved);
        EXPECT_EQ(Text(field.label), field.saved);
        EXPECT_TRUE(IsShown(field.label));
    }
}

TEST_F(EntryFieldTest, WithoutTheOptionADoubleClickOpensNothingButTheNumberIsStillCopied)
{
    logic->OnStnDblclickOffset();
    logic->OnStnDblclickNumber();
    EXPECT_FALSE(IsShown(ctl::kOffset));
    EXPECT_FALSE(IsShown(ctl::kNumber));
    EXPECT_EQ(Text(ctl::kNumberDisplay), "0");
    logic->CommitEntryFields();
    // The commit copies the number even though its label is hidden, while the offset's label keeps
    // its "0".
    EXPECT_EQ(Text(ctl::kNumberDisplay), "1") << "the set-up's number replaces the start's 0";
    EXPECT_FALSE(IsShown(ctl::kNumberDisplay));
    EXPECT_EQ(Text(ctl::kOffsetDisplay), "0");
}

TEST_F(EntryFieldTest, TheOptionLabelTogglesTheOptionAndItsControls)
{
    // The box starts unticked, so the first click must tick it and the second must clear it, with
    // the six controls following each time.
    for (const bool expected : {true, false}) {
        logic->OnStnClickedSerialOptionLabel();
        EXPECT_EQ(view->IsChecked(ctl::kSerialOption), expected);
        for (const int id : {ctl::kSerialOptionCaption, ctl::kOffsetCaption, ctl::kNumberCaption, ctl::kOffset,
                             ctl::kOffsetDisplay, ctl::kNumber})
            EXPECT_EQ(IsEnabled(id), expected) << id;
    }
}

TEST_F(EntryFieldTest, EnterCommitsBothFieldsBeforeExecute)
{
    EnableOption();
    logic->OnStnDblclickOffset();
    // The field is still open when Enter arrives, so the label can show 7F00 only if Enter commits
    // it.
    Typed(ctl::kOffset) = "7F00";
    logic->OnEnterKey();
    EXPECT_EQ(Text(ctl::kOffsetDisplay), "7F00");
    EXPECT_FALSE(IsShown(ctl::kOffset));
    EXPECT_FALSE(view->ended);
}
