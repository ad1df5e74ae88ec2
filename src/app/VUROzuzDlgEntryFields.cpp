// The offset and number fields of the serial-number option, and the path edit.
#include "VUROzuzDlg.h"

#include "ControlIds.h"
#include "DumpTarget.h"
#include "FileInfoText.h"
#include "ReadableFile.h"
#include "TargetSession.h"

#include <QFocusEvent>
#include <QMouseEvent>

#include <array>
#include <cerrno>

namespace {

// The controls the serial-number option enables, in this order.
constexpr std::array kSerialOptionControls{ctl::kSerialOptionCaption, ctl::kOffsetCaption, ctl::kNumberCaption,
                                           ctl::kOffset,             ctl::kOffsetDisplay,  ctl::kNumber};

}  // namespace

// Both ways of switching the option end here, the click on the box and the click on its label, so
// the fields cannot be enabled by one route and left disabled by the other.
void CVUROzuzDlg::EnableSerialOptionControls(bool enable)
{
    for (const int id : kSerialOptionControls)
        Enable(id, enable);
}

// Reads the state of the box and does not toggle it, so it may also be called directly after
// SetChecked to bring the fields into line.
void CVUROzuzDlg::OnBnClickedSerialOption()
{
    EnableSerialOptionControls(IsChecked(ctl::kSerialOption));
}

// The label has no check state of its own, so the box is flipped here: unchecked gives checked =
// true and the controls are enabled. The fields are then updated directly, without relying on
// SetChecked to report a click.
void CVUROzuzDlg::OnStnClickedSerialOptionLabel()
{
    const bool checked = !IsChecked(ctl::kSerialOption);
    SetChecked(ctl::kSerialOption, checked);
    EnableSerialOptionControls(checked);
}

void CVUROzuzDlg::OnStnDblclickOffset()
{
    if (!IsChecked(ctl::kSerialOption))
        return;
    // The edit is made visible before it gets the focus, because a hidden widget cannot hold the
    // keyboard focus. OnEnKillfocusOffset swaps the two back.
    Show(ctl::kOffset, true);
    Show(ctl::kOffsetDisplay, false);
    m_controls.Find(ctl::kOffset)->setFocus(Qt::MouseFocusReason);
}

void CVUROzuzDlg::OnStnDblclickNumber()
{
    if (!IsChecked(ctl::kSerialOption))
        return;
    Show(ctl::kNumber, true);
    Show(ctl::kNumberDisplay, false);
    m_controls.Find(ctl::kNumber)->setFocus(Qt::MouseFocusReason);
}

// Remembers the text from before editing, which OnEnKillfocusOffset puts back if the edit is left
// empty.
void CVUROzuzDlg::OnEnSetfocusOffset()
{
    m_session->m_strSavedOffset = Text(ctl::kOffset);
}

void CVUROzuzDlg::OnEnSetfocusNumber()
{
    m_session->m_strSavedNumber = Text(ctl::kNumber);
}

void CVUROzuzDlg::OnEnKillfocusOffset()
{
    // Hidden before the option is tested, so the edit disappears even when the option is off; the
    // label and both texts then stay as they are.
    Show(ctl::kOffset, false);
    if (!IsChecked(ctl::kSerialOption))
        return;
    Show(ctl::kOffsetDisplay, true);
    // With "0" saved, an emptied edit returns to "0", while a typed "12" goes to the edit and the
    // label alike. The text is not checked for being a number here.
    std::string text = Text(ctl::kOffset);
    if (text.empty())
        text = m_session->m_strSavedOffset;
    SetText(ctl::kOffset, text);
    SetText(ctl::kOffsetDisplay, text);
}

// Unlike the offset, the number is completed and copied to its label even when the option is off;
// only showing the label depends on the box.
void CVUROzuzDlg::OnEnKillfocusNumber()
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

// Runs both steps whichever field was being edited. A field that already holds a text just gets
// the same text written again.
void CVUROzuzDlg::CommitEntryFields()
{
    OnEnKillfocusOffset();
    OnEnKillfocusNumber();
}

void CVUROzuzDlg::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        CommitEntryFields();
    QDialog::mousePressEvent(event);
}

void CVUROzuzDlg::focusInEvent(QFocusEvent* event)
{
    QDialog::focusInEvent(event);
    // Showing the dialog announces a focus it does not take; only the real one commits.
    if (hasFocus())
        CommitEntryFields();
}

// Tests the path by opening it, without reading the file. Only a usable path reaches the session;
// after an error the session keeps the path and name it had.
void CVUROzuzDlg::OnEnUpdatePath()
{
    Enable(ctl::kCodePath, true);
    const std::string path = Text(ctl::kCodePath);
    const FileDescriptor file = OpenReadable(path);
    // errno is taken at once, before a later call can overwrite it.
    int error = file.IsOpen() ? 0 : errno;
    // A dump target need not exist yet, and nothing is created while its name is typed: the file
    // appears when a dump succeeds.
    if (error == ENOENT && ModeSelection() == mode::kFlashDump)
        error = CheckDumpTarget(path);
    if (error != 0) {
        m_session->m_nCodeFileSize = 0;
        SetText(ctl::kCodeFileName, OpenFailureText(error));
        SetText(ctl::kCodeFileDate, "");
        SetText(ctl::kCodeFileSize, "");
        return;
    }
    // Also reached in dump mode for a file that does not exist: ENOENT is replaced by the result
    // of CheckDumpTarget, and 0 lets the path through.
    m_session->SetCodeFile(path, FileNamePart(path));
}
