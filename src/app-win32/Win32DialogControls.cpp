// The view's controls: texts, states, tooltips, colours, and the owner-drawn controls' painting.
#include "app-win32/Win32Dialog.h"

#include "app-win32/ColourButtonPainting.h"
#include "app-win32/ShadedBarPainting.h"
#include "app-win32/Utf16.h"
#include "dialog/ControlIds.h"
#include "dialog/DialogColours.h"
#include "dialog/ProgressBarText.h"

#include <commctrl.h>
#include <shellapi.h>

#include <vector>

namespace {

COLORREF ToColorRef(Rgb colour)
{
    return RGB(colour.red, colour.green, colour.blue);
}

// Asks for the length first and adds one for the terminating zero that GetWindowTextW writes; the
// count it returns leaves that zero out, so the second resize trims it. An empty text or a failed
// call returns 0 and gives an empty string.
std::wstring WindowText(HWND control)
{
    std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(control)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(::GetWindowTextW(control, text.data(), static_cast<int>(text.size()))));
    return text;
}

bool IsCheckBox(HWND control)
{
    // The low style bits hold a number, not separate flags, so the whole masked value is compared.
    // BS_GROUPBOX is 7 and BS_AUTOCHECKBOX is 3: a test of single bits would take a group box for
    // a check box.
    return (::GetWindowLongW(control, GWL_STYLE) & BS_TYPEMASK) == BS_AUTOCHECKBOX;
}

// The progress bar's colours, as the Linux dialog gives its bar.
BarLook DialogBarLook()
{
    return BarLook{BarColours{kProgressBarColour, kProgressEmptyColour, kProgressFrameColour, Rgb{0, 0, 0},
                              kProgressTextOverBar, kProgressTextBeside},
                   true};
}

}  // namespace

// An unknown control gives an empty string, just as a control without text does; a caller cannot
// tell the two apart.
std::string Win32Dialog::Text(int control)
{
    const HWND window = Control(control);
    return window == nullptr ? std::string() : ToUtf8(WindowText(window));
}

void Win32Dialog::SetText(int control, std::string_view text)
{
    const HWND window = Control(control);
    if (window == nullptr)
        return;
    // An edit control sends its change notification from within SetWindowTextW, so the count is
    // above zero exactly while that can arrive. A count, unlike a flag, stays right when one
    // SetText runs inside another.
    ++m_settingText;
    ::SetWindowTextW(window, ToWide(text).c_str());
    --m_settingText;
    // The bar paints this label's text itself, so a new text shows up only once the bar is
    // redrawn.
    if (m_insideProgressBar.contains(control))
        RedrawProgressBar();
}

bool Win32Dialog::IsChecked(int control)
{
    const HWND window = Control(control);
    return window != nullptr && IsCheckBox(window) && ::SendMessageW(window, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void Win32Dialog::SetChecked(int control, bool checked)
{
    const HWND window = Control(control);
    if (window != nullptr && IsCheckBox(window))
        ::SendMessageW(window, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

bool Win32Dialog::IsEnabled(int control)
{
    const HWND window = Control(control);
    return window != nullptr && ::IsWindowEnabled(window) != FALSE;
}

void Win32Dialog::Enable(int control, bool enable)
{
    if (const HWND window = Control(control))
        ::EnableWindow(window, enable ? TRUE : FALSE);
}

bool Win32Dialog::IsShown(int control)
{
    // The window of such a label stays hidden, so its style would say "not shown" even while the
    // bar displays its text; the map holds the answer.
    if (const auto inside = m_insideProgressBar.find(control); inside != m_insideProgressBar.end())
        return inside->second;
    const HWND window = Control(control);
    // Reads the control's own style bit. IsWindowVisible would also demand a visible parent and so
    // report false for each control while the dialog itself is hidden.
    return window != nullptr && (::GetWindowLongW(window, GWL_STYLE) & WS_VISIBLE) != 0;
}

void Win32Dialog::Show(int control, bool show)
{
    // A label written inside the bar stays undrawn itself; the bar shows its text or not.
    if (const auto inside = m_insideProgressBar.find(control); inside != m_insideProgressBar.end()) {
        inside->second = show;
        RedrawProgressBar();
        return;
    }
    if (const HWND window = Control(control))
        ::ShowWindow(window, show ? SW_SHOWNA : SW_HIDE);
}

void Win32Dialog::SetToolTip(int control, std::string_view text)
{
    const HWND window = Control(control);
    if (window == nullptr || m_toolTips == nullptr)
        return;
    // Kept apart from the tip in use, so that the bar's own tip can come back once the step's text
    // is empty.
    if (control == ctl::kProgress)
        m_progressToolTip = ToWide(text);
    // The bar's own tip, or while a step runs, the step written inside it.
    int target = control;
    std::wstring tip = ToWide(text);
    if (m_insideProgressBar.contains(control) || control == ctl::kProgress) {
        target = ctl::kProgress;
        // The step is read from the label's window, not from the text passed in, so SetText on the
        // label has to come before this call. With "Erasing" in the label the bar's tip becomes
        // "Erasing"; with an empty label it is m_progressToolTip again.
        const std::wstring step =
            m_insideProgressBar.contains(ctl::kProgressText) ? WindowText(Control(ctl::kProgressText)) : std::wstring();
        tip = step.empty() ? m_progressToolTip : step;
    }
    const HWND tool = Control(target);
    // Looked up before the assignment below creates the entry; asked afterwards it would be true
    // at once, and the tool would be updated without ever having been added.
    const bool known = m_toolTipTexts.contains(target);
    m_toolTipTexts[target] = tip;
    TOOLINFOW info{};
    info.cbSize = sizeof info;
    // The tool is identified by its window handle, and the tooltip control subclasses that window
    // to see the mouse, so no mouse messages need relaying.
    info.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    info.hwnd = m_window;
    info.uId = reinterpret_cast<UINT_PTR>(tool);
    info.lpszText = m_toolTipTexts[target].data();
    ::SendMessageW(m_toolTips, known ? TTM_UPDATETIPTEXTW : TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&info));
}

void Win32Dialog::SetFocus(int control)
{
    // Goes through the dialog manager, which also moves the default button's mark and selects an
    // edit field's text; a bare ::SetFocus would do neither.
    if (const HWND window = Control(control))
        ::SendMessageW(m_window, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(window), TRUE);
}

bool Win32Dialog::HasFocus(int control)
{
    const HWND window = Control(control);
    return window != nullptr && ::GetFocus() == window;
}

void Win32Dialog::SetTextLimit(int control, int characters)
{
    // Limits what the user types, not what SetText writes. Zero means the control's largest size,
    // not "no characters".
    if (const HWND window = Control(control))
        ::SendMessageW(window, EM_LIMITTEXT, static_cast<WPARAM>(characters), 0);
}

void Win32Dialog::SetProgress(int percent)
{
    m_percent = percent;
    RedrawProgressBar();
}

void Win32Dialog::RedrawProgressBar()
{
    // Only marks the bar for painting, so several changes in a row can end in one repaint. The
    // background is not erased, as OnDrawItem covers the whole area; erasing would flicker.
    if (const HWND bar = Control(ctl::kProgress))
        ::InvalidateRect(bar, nullptr, FALSE);
}

void Win32Dialog::AddModeItem(std::string_view text)
{
    if (const HWND list = Control(ctl::kMode))
        ::SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(ToWide(text).c_str()));
}

int Win32Dialog::ModeSelection()
{
    const HWND list = Control(ctl::kMode);
    // CB_GETCURSEL also answers -1 when nothing is selected, so that value covers both a missing
    // list and an empty selection.
    return list == nullptr ? -1 : static_cast<int>(::SendMessageW(list, CB_GETCURSEL, 0, 0));
}

void Win32Dialog::SelectMode(int index)
{
    // An index of -1 clears the selection. Selecting this way sends no CBN_SELCHANGE, so the
    // caller gets no notification of its own change.
    if (const HWND list = Control(ctl::kMode))
        ::SendMessageW(list, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

void Win32Dialog::AcceptFiles(bool accept)
{
    ::DragAcceptFiles(m_window, accept ? TRUE : FALSE);
    // The program runs as administrator, Explorer does not: Windows hands an elevated window no
    // message from a program with fewer rights unless the window lets it through. A drop comes as
    // WM_DROPFILES, its file list by the two messages that copy data between processes.
    if (accept) {
        // These exceptions belong to this one window. The reset in the other branch drops all of
        // them together, including any that other code added for the window.
        constexpr UINT kCopyGlobalData = 0x0049;  // WM_COPYGLOBALDATA, which no header names
        for (const UINT message : {UINT{WM_DROPFILES}, UINT{WM_COPYDATA}, kCopyGlobalData})
            ::ChangeWindowMessageFilterEx(m_window, message, MSGFLT_ALLOW, nullptr);
    } else {
        ::ChangeWindowMessageFilterEx(m_window, 0, MSGFLT_RESET, nullptr);
    }
}

// Painting.

void Win32Dialog::OnEraseBackground(HDC dc)
{
    RECT client{};
    ::GetClientRect(m_window, &client);
    // Erased to white, the picture stretched over the whole client area.
    ::FillRect(dc, &client, m_white);
    m_background.Draw(dc, client);
}

HBRUSH Win32Dialog::OnControlColour(HDC dc, HWND control)
{
    const int id = ::GetDlgCtrlID(control);
    // Comparing the handle as well keeps a control outside the map from being coloured as the
    // numbered one whose id it shares. The contains test comes first because operator[] would
    // insert a null entry.
    const bool numbered = m_controls.contains(id) && m_controls[id] == control;
    switch (ColourRoleOf(numbered ? id : kNoControlId)) {
    case ColourRole::ValueLabel:
    case ColourRole::EditField: ::SetTextColor(dc, ToColorRef(kTextBlue)); break;
    case ColourRole::Caption:
    case ColourRole::Other: break;
    }
    ::SetBkColor(dc, ToColorRef(kWhite));
    // The control fills its background with this brush, while the background colour set above goes
    // behind the characters; the two must match or the text stands in boxes. The brush stays the
    // dialog's own, and the system does not delete it.
    return m_white;
}

void Win32Dialog::OnDrawItem(const DRAWITEMSTRUCT& item)
{
    const RECT& area = item.rcItem;
    // Everything is painted off screen from 0,0 and copied in one go at the end, so no half-drawn
    // state is visible.
    PixelSurface surface(area.right - area.left, area.bottom - area.top);
    if (!surface.IsValid())
        return;
    // A memory device context starts with the system font, so the dialog's font is selected here
    // and the former one put back before the surface goes.
    const HGDIOBJ previousFont =
        ::SelectObject(surface.Dc(), reinterpret_cast<HFONT>(::SendMessageW(m_window, WM_GETFONT, 0, 0)));
    const RECT local{0, 0, surface.Width(), surface.Height()};
    const int id = static_cast<int>(item.CtlID);
    if (id == ctl::kProgress) {
        std::string step;
        // The map runs in order of control id, so of several shown labels the one with the highest
        // id wins; with none shown the step stays empty.
        for (const auto& [label, shown] : m_insideProgressBar)
            if (shown)
                step = Text(label);
        PaintShadedBar(surface, m_percent, DialogBarLook(), ToWide(ProgressBarText(step, m_percent)));
    } else if (id == ctl::kExecute || id == ctl::kExit) {
        // A picture button: the system's push button with the picture centred on it, shifted by a
        // pixel while held down; its text is there for whoever reads it, not drawn.
        const bool pushed = (item.itemState & ODS_SELECTED) != 0;
        RECT face = local;
        ::DrawFrameControl(surface.Dc(), &face, DFC_BUTTON, DFCS_BUTTONPUSH | (pushed ? DFCS_PUSHED : 0));
        const Picture& picture = id == ctl::kExecute ? m_executePicture : m_exitPicture;
        // Right and bottom are filled in after the shift. A 60 by 16 picture on an 80 by 24 button
        // starts at 10,4, or at 11,5 while pushed, and then ends at 71,21. A picture larger than
        // the button gets a negative start and is clipped evenly.
        RECT place{(local.right - picture.Width()) / 2, (local.bottom - picture.Height()) / 2, 0, 0};
        if (pushed)
            ::OffsetRect(&place, 1, 1);
        place.right = place.left + picture.Width();
        place.bottom = place.top + picture.Height();
        // Leaves the two-pixel frame free of both the picture and the washing out below.
        RECT inner = local;
        ::InflateRect(&inner, -2, -2);
        surface.SetClip(inner);
        picture.Draw(surface.Dc(), place);
        surface.ClearClip();
        // A button that cannot be pressed looks it: its picture washed out towards white, as the
        // Linux dialog does (white at 160 of 255).
        if ((item.itemState & ODS_DISABLED) != 0)
            for (int y = inner.top; y < inner.bottom; ++y)
                for (int x = inner.left; x < inner.right; ++x) {
                    const Rgb colour = surface.Pixel(x, y);
                    // Moves a channel 160/255 of the way to 255, rounded down: 0 becomes 160, 100
                    // becomes 197, 255 stays, so the result cannot overflow.
                    const auto wash = [](int channel) { return channel + (255 - channel) * 160 / 255; };
                    surface.SetPixel(x, y, Rgb{wash(colour.red), wash(colour.green), wash(colour.blue)});
                }
        // Drawn after the washing out, so that the mark is not paled with the picture.
        if ((item.itemState & ODS_FOCUS) != 0) {
            RECT mark = local;
            ::InflateRect(&mark, -4, -4);
            ::DrawFocusRect(surface.Dc(), &mark);
        }
    } else {
        // Each remaining owner-drawn control is painted as a colour button, its caption read from
        // its window at each paint.
        ButtonState state;
        state.selected = (item.itemState & ODS_SELECTED) != 0;
        state.disabled = (item.itemState & ODS_DISABLED) != 0;
        state.focused = (item.itemState & ODS_FOCUS) != 0;
        state.isDefault = (item.itemState & ODS_DEFAULT) != 0;
        PaintColourButton(surface, local, SystemButtonColours(), state, WindowText(item.hwndItem));
    }
    ::SelectObject(surface.Dc(), previousFont);
    surface.CopyTo(item.hDC, area.left, area.top);
}
