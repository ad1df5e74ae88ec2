// The offset and number fields of the serial-number option, and the path edit.
#include "dialog/DialogLogic.h"

#include "dialog/ControlIds.h"
#include "dialog/FileInfoText.h"
#include "platform/ImageFile.h"
#include "session/TargetSession.h"

#include <array>
#include <cerrno>

namespace {

// The controls the serial-number option enables, in this order.
constexpr std::array kSerialOptionControls{ctl::kSerialOptionCaption, ctl::kOffsetCaption,
                                           ctl::kNumberCaption,       ctl::kOffset,
                                           ctl::kOffsetDisplay,       ctl::kNumber};

}  // namespace

void DialogLogic::EnableSerialOptionControls(bool enable)
{
    for (const int id : kSerialOptionControls)
        Enable(id, enable);
}

void DialogLogic::OnBnClickedSerialOption()
{
    EnableSerialOptionControls(IsChecked(ctl::kSerialOption));
}

void DialogLogic::OnStnClickedSerialOptionLabel()
{
    // The new state is worked out once and given to both the box and its controls, so a click on
    // the label cannot leave the two disagreeing.
    const bool checked = !IsChecked(ctl::kSerialOption);
    SetChecked(ctl::kSerialOption, checked);
    EnableSerialOptionControls(checked);
}

// Swaps a label for its edit while the option is on; the killfocus handlers hide the edit again.
void DialogLogic::OpenEntryField(int edit, int label)
{
    if (!IsChecked(ctl::kSerialOption))
        return;
    Show(edit, true);
    Show(label, false);
    m_view.SetFocus(edit);
}

void DialogLogic::OnStnDblclickOffset()
{
    OpenEntryField(ctl::kOffset, ctl::kOffsetDisplay);
}

void DialogLogic::OnStnDblclickNumber()
{
    OpenEntryField(ctl::kNumber, ctl::kNumberDisplay);
}

void DialogLogic::OnEnSetfocusOffset()
{
    // Kept for OnEnKillfocusOffset, which puts it back when the edit is left empty.
    m_session->m_strSavedOffset = Text(ctl::kOffset);
}

void DialogLogic::OnEnSetfocusNumber()
{
    m_session->m_strSavedNumber = Text(ctl::kNumber);
}

// With the option off the edit is only hidden and neither text is rewritten. With it on, an edit
// entered at "0" and left empty gives "0" again in both edit and label; other text is taken as
// typed.
void DialogLogic::OnEnKillfocusOffset()
{
    Show(ctl::kOffset, false);
    if (!IsChecked(ctl::kSerialOption))
        return;
    Show(ctl::kOffsetDisplay, true);
    std::string text = Text(ctl::kOffset);
    if (text.empty())
        text = m_session->m_strSavedOffset;
    SetText(ctl::kOffset, text);
    SetText(ctl::kOffsetDisplay, text);
}

// Unlike the offset, the number is written to edit and label even with the option off, which only
// decides whether the label is shown.
void DialogLogic::OnEnKillfocusNumber()
{
    Show(ctl::kNumber, false);
    std::string text = Text(ctl::kNumber);
    if (text.empty())
        text = m_session->m_strSavedNumber;
    SetText(ctl::kNumber, text);
    SetText(ctl::kNumberDisplay, text);
    if (IsChecked(ctl::kSerialOption))
        Show(ctl::kNumberDisplay, true);
}

void DialogLogic::CommitEntryFields()
{
    OnEnKillfocusOffset();
    OnEnKillfocusNumber();
}

void DialogLogic::OnEnUpdatePath()
{
    Enable(ctl::kCodePath, true);
    const std::string path = Text(ctl::kCodePath);
    int error = ExamineImageFile(path).error;
    // A dump target need not exist yet, and nothing is created while its name is typed: the file
    // appears when a dump succeeds.
    if (error == ENOENT && ModeSelection() == mode::kFlashDump)
        error = CheckDumpTarget(path);
    // The session keeps the last path it accepted, so OnCodePathClicked can still put that one
    // back into the edit. Only the size is reset, and the name label carries the reason.
    if (error != 0) {
        m_session->m_nCodeFileSize = 0;
        SetText(ctl::kCodeFileName, OpenFailureText(error));
        SetText(ctl::kCodeFileDate, "");
        SetText(ctl::kCodeFileSize, "");
        return;
    }
    m_session->SetCodeFile(path, FileNamePart(path));
}
