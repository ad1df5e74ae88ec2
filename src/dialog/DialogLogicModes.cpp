// Mode selection, Execute and the Enter key.
#include "dialog/DialogLogic.h"

#include "dialog/ControlIds.h"
#include "dialog/ExecuteDispatch.h"
#include "ops/ModeQuery.h"
#include "session/TargetSession.h"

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

// The list's entries are padded with blanks to this width.
constexpr std::size_t kListTextWidth = 37;

}  // namespace

void DialogLogic::FillModeList()
{
    for (const ModeEntry& entry : kModes) {
        std::string text = entry.listText;
        if (text.size() < kListTextWidth)
            text.resize(kListTextWidth, ' ');
        m_view.AddModeItem(text);
    }
    m_view.SelectMode(mode::kFlashUpgrade);
}

void DialogLogic::SetExecuteTextForStart()
{
    SetText(ctl::kExecute, EntryOf(ModeSelection()).executeTextAtStart);
}

void DialogLogic::ApplyModeToControls(int mode)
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

void DialogLogic::ShowDumpLength(bool show)
{
    for (const int id : {ctl::kDumpLength, ctl::kBytesCaption}) {
        Enable(id, show);
        Show(id, show);
    }
}

void DialogLogic::OnCbnSelchangeMode()
{
    ApplyModeToControls(ModeSelection());
    EnableSerialOptionControls(IsChecked(ctl::kSerialOption));
    // The rest of the change needs the target's answer: it follows once the query job has run.
    TargetSession& session = *m_session;
    session.PostJob(
        [this, &session] {
            QueryLoaderRunning(session);
            const bool needReboot = session.m_bNeedReboot;
            PostToSelf([this, needReboot] { FinishModeChange(needReboot); });
        },
        kModeQueryJob);
}

// A second change while the query waited was folded into it: the mode is the one selected now.
void DialogLogic::FinishModeChange(bool needReboot)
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

void DialogLogic::OnBnClickedExecute()
{
    m_runEnded->store(false);
    ::OnBnClickedExecute(*m_session, *m_detector, m_uiControls, [ended = m_runEnded](ExecuteAction action) {
        if (action != ExecuteAction::Nothing)
            ended->store(true);
    });
}

// Enter commits both fields and runs Execute; it never presses a default button or closes. The
// first Enter after a run has ended only acknowledges its ending ("Complete!"): a key pressed to
// take note of it never starts the same run again on the same transmitter.
void DialogLogic::OnEnterKey()
{
    if (m_runEnded->exchange(false))
        return;
    OnEnKillfocusOffset();
    OnEnKillfocusNumber();
    OnBnClickedExecute();
}

// Puts the full path back after the edit showed something else.
void DialogLogic::OnCodePathClicked()
{
    SetText(ctl::kCodePath, CodePath());
}
