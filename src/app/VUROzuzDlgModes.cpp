// Mode selection, Execute and the Enter key.
#include "VUROzuzDlg.h"

#include "ControlIds.h"
#include "ExecuteDispatch.h"
#include "ModeQuery.h"
#include "NewEdit.h"
#include "TargetSession.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QMouseEvent>

#include <array>

namespace {

struct ModeEntry {
    const char* listText;
    const char* executeTextAtStart;
    const char* executeTextOnChange;
    const char* codeButtonText;
    bool resetsCheckBoxes;
};

constexpr std::array kModes{
    ModeEntry{"Download to SRAM", "Download", "Download", "Code", true},
    ModeEntry{"Download to SPI Flash", "Upgrade", "Burn", "Code", false},
    ModeEntry{"Dump SPI Flash with", "Dump", "Dump", "Path", true},
};

// Any selection but the first two, no selection included, is the dump.
const ModeEntry& EntryOf(int mode)
{
    return mode == mode::kSramDownload || mode == mode::kFlashUpgrade ? kModes[static_cast<std::size_t>(mode)]
                                                                      : kModes[mode::kFlashDump];
}

constexpr int kListTextWidth = 37;

bool IsEnterKey(const QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    const int key = static_cast<const QKeyEvent*>(event)->key();
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

}  // namespace

void CVUROzuzDlg::FillModeList()
{
    auto* combo = m_controls.Get<QComboBox>(ctl::kMode);
    for (const ModeEntry& entry : kModes)
        combo->addItem(QString::fromLatin1(entry.listText).leftJustified(kListTextWidth, u' '));
    combo->setCurrentIndex(mode::kFlashUpgrade);
}

void CVUROzuzDlg::SetExecuteTextForStart()
{
    SetText(ctl::kExecute, EntryOf(ModeSelection()).executeTextAtStart);
}

void CVUROzuzDlg::ApplyModeToControls(int mode)
{
    const ModeEntry& entry = EntryOf(mode);
    SetText(ctl::kExecute, entry.executeTextOnChange);
    SetText(ctl::kCodeButton, entry.codeButtonText);
    if (entry.resetsCheckBoxes) {
        SetChecked(ctl::kSerialOption, false);
        SetChecked(ctl::kDataSelected, false);
        SetChecked(ctl::kCodeSelected, true);
    }
}

void CVUROzuzDlg::ShowDumpLength(bool show)
{
    for (const int id : {ctl::kDumpLength, ctl::kBytesCaption}) {
        Enable(id, show);
        Show(id, show);
    }
}

void CVUROzuzDlg::OnCbnSelchangeMode()
{
    ApplyModeToControls(ModeSelection());
    EnableSerialOptionControls(IsChecked(ctl::kSerialOption));
    // The rest of the change needs the target's answer: it follows once the query job has run.
    TargetSession& session = *m_session;
    session.PostJob(
        [this, &session] {
            QueryLoaderRunning(session);
            const bool needReboot = session.m_bNeedReboot;
            QMetaObject::invokeMethod(this, [this, needReboot] { FinishModeChange(needReboot); },
                                      Qt::QueuedConnection);
        },
        kModeQueryJob);
}

// A second change while the query waited was folded into it: the mode is the one selected now.
void CVUROzuzDlg::FinishModeChange(bool needReboot)
{
    const int mode = ModeSelection();
    if (needReboot && mode == mode::kSramDownload) {
        MessageBox("Please reboot the target for SDRAM download!");
        SelectMode(mode::kFlashUpgrade);
        return;
    }
    ShowDumpLength(mode == mode::kFlashDump);
    // No settings file is ever named, so nothing is read; from the first change on, the size
    // texts follow the user's decimal separator.
    m_iniFile.ParseFile();
    m_decimalSeparator = m_userDecimalSeparator;
    ShowCodePath(CodePath());
}

void CVUROzuzDlg::OnBnClickedExecute()
{
    ::OnBnClickedExecute(*m_session, *m_detector);
}

bool CVUROzuzDlg::eventFilter(QObject* watched, QEvent* event)
{
    if (PreTranslateMessage(watched, event))
        return true;
    return QDialog::eventFilter(watched, event);
}

bool CVUROzuzDlg::PreTranslateMessage(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress && watched == m_controls.Find(ctl::kCodePath) &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        // Puts the full path back after the edit showed something else.
        SetText(ctl::kCodePath, CodePath());
        return false;
    }
    if (IsEnterKey(event)) {
        // Enter commits both fields and runs Execute; it never presses a default button or closes.
        OnEnKillfocusOffset();
        OnEnKillfocusNumber();
        OnBnClickedExecute();
        return true;
    }
    return false;
}
