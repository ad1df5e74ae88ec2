// Tooltips, the controls that are never drawn, and the context menu with Open image and About.
#include "dialog/DialogLogic.h"

#include "dialog/ControlIds.h"

#include <array>
#include <utility>

namespace {

constexpr auto kAboutItem = "About Viridu Revi(&A)...";
constexpr auto kOpenImageItem = "Open image\u2026";

// Controls that are never drawn: their redrawing is switched off at start and never on again.
constexpr std::array kNeverDrawn{ctl::kIdText,  ctl::kGetVersion, ctl::kReadIdHex,    ctl::kWriteId,
                                 ctl::kCheckId, ctl::kCodeButton, ctl::kCodeSelected, ctl::kChipIdentity};

constexpr std::array<std::pair<int, const char*>, 8> kToolTips{{
    {ctl::kExit, "[Exit] Close Dialog and Leave"},
    {ctl::kExecute, "[Upgrade] Upgrade data to target"},
    {ctl::kCodeButton, "Open File Dialog and select your file"},
    {ctl::kDumpLength, "Fill in decimal number you want to Dump within SPI Flash"},
    {ctl::kSerialOptionCaption, "Write the series number into the specified address"},
    {ctl::kOffsetDisplay, "Doblue click to modify the offset address"},
    {ctl::kNumberDisplay, "Doblue click to modify the series number"},
    {ctl::kProgress, "Current Progress "},
}};

}  // namespace

void DialogLogic::AddToolTips()
{
    for (const auto& [id, tip] : kToolTips)
        m_view.SetToolTip(id, tip);
}

void DialogLogic::SwitchOffRedraw()
{
    for (const int id : kNeverDrawn)
        Show(id, false);
}

std::vector<ContextMenuEntry> DialogLogic::ContextMenu() const
{
    std::vector<ContextMenuEntry> entries;
    // The Code button is never shown: besides a drop, this is how the user picks another image.
    // Not while an operation runs, and not in the dump mode, where the file is no image.
    if (m_view.ModeSelection() != mode::kFlashDump)
        entries.push_back({kOpenImageCommand, kOpenImageItem, m_bAcceptFiles});
    entries.push_back({kAboutCommand, kAboutItem, true});
    return entries;
}

void DialogLogic::OnContextCommand(int command)
{
    if (command == kOpenImageCommand && m_bAcceptFiles && m_view.ModeSelection() != mode::kFlashDump)
        OnBnClickedCode();
    else if ((command & 0xFFF0) == kAboutCommand)
        m_view.ShowAbout();
}
