/*
 * Shows a modal box built in memory, whose controls are made only once the text has been measured.
 * ShowWin32AboutBox passes the lines and the font as the dialog's start parameter; on
 * WM_INITDIALOG AboutProc hands them to Layout, which measures the lines, stacks the labels, puts
 * OK below them and then sizes and centres the window. The text has to be measured in the same
 * font that the labels are given, or their widths would not fit.
 */
#include "app-win32/Win32AboutBox.h"

#include <algorithm>
#include <cstring>

namespace {

struct AboutBox {
    std::vector<std::wstring> lines;
    HFONT font;
};

// Dialog units of the margins, the gap between the text and OK, and OK's size.
constexpr int kMargin = 10;
constexpr int kGap = 8;
constexpr int kButtonWidth = 50;
constexpr int kButtonHeight = 14;

SIZE TextSize(HWND window, HFONT font, const std::wstring& text)
{
    SIZE size{};
    const HDC dc = ::GetDC(window);
    const HGDIOBJ previous = ::SelectObject(dc, font);
    ::GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    ::SelectObject(dc, previous);
    ::ReleaseDC(window, dc);
    return size;
}

void Layout(HWND window, const AboutBox& box)
{
    const HFONT font =
        box.font != nullptr ? box.font : reinterpret_cast<HFONT>(::SendMessageW(window, WM_GETFONT, 0, 0));
    // Four separate measures share one rectangle: MapDialogRect converts left and right with the
    // horizontal unit, top and bottom with the vertical one. Afterwards left is the margin, top
    // the gap, right and bottom OK's size.
    RECT units{kMargin, kGap, kButtonWidth, kButtonHeight};
    ::MapDialogRect(window, &units);
    const HINSTANCE instance = ::GetModuleHandleW(nullptr);
    LONG width = units.right;  // at least OK's width
    std::vector<SIZE> sizes;
    for (const std::wstring& line : box.lines) {
        sizes.push_back(TextSize(window, font, line));
        width = std::max(width, sizes.back().cx);
    }
    LONG y = units.left;
    for (std::size_t i = 0; i < box.lines.size(); ++i) {
        // A pixel to spare each side: a label cuts text that fills it to the last pixel.
        const HWND label = ::CreateWindowExW(
            0, L"STATIC", box.lines[i].c_str(), WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX, units.left, y, width + 2,
            sizes[i].cy, window, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kAboutLineId + i)), instance, nullptr);
        ::SendMessageW(label, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        y += sizes[i].cy;
    }
    y += units.top;
    // A margin of 20 and a widest line of 200 give 20 * 2 + 200 + 2 = 242.
    const LONG clientWidth = units.left * 2 + width + 2;
    const HWND ok = ::CreateWindowExW(0, L"BUTTON", L"OK", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON,
                                      (clientWidth - units.right) / 2, y, units.right, units.bottom, window,
                                      reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDOK)), instance, nullptr);
    ::SendMessageW(ok, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    RECT frame{0, 0, clientWidth, y + units.bottom + units.left};
    ::AdjustWindowRectEx(&frame, static_cast<DWORD>(::GetWindowLongW(window, GWL_STYLE)), FALSE,
                         static_cast<DWORD>(::GetWindowLongW(window, GWL_EXSTYLE)));
    // The adjusted rectangle starts at negative coordinates, so its size is taken as a difference.
    const LONG frameWidth = frame.right - frame.left;
    const LONG frameHeight = frame.bottom - frame.top;
    RECT owner{};
    const HWND parent = ::GetParent(window);
    // A box without an owner is centred on the work area instead.
    if (parent == nullptr || !::GetWindowRect(parent, &owner))
        ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &owner, 0);
    ::SetWindowPos(window, nullptr, (owner.left + owner.right - frameWidth) / 2,
                   (owner.top + owner.bottom - frameHeight) / 2, frameWidth, frameHeight, SWP_NOZORDER);
    ::SetFocus(ok);
}

INT_PTR CALLBACK AboutProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG:
        Layout(window, *reinterpret_cast<const AboutBox*>(lParam));
        return FALSE;  // the focus is set: on OK
    case WM_COMMAND:
        // IDCANCEL comes from Escape and from the caption's close button.
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
            ::EndDialog(window, LOWORD(wParam));
            return TRUE;
        }
        return FALSE;
    default: return FALSE;
    }
}

// The box's in-memory template: a caption and no controls (they are made to measure).
std::vector<WORD> BoxTemplate(const std::wstring& title)
{
    DLGTEMPLATE header{};
    header.style = DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU;
    // The header's 18 bytes are 9 words; the menu, class and caption entries must follow in
    // exactly this order.
    std::vector<WORD> words(sizeof header / sizeof(WORD));
    std::memcpy(words.data(), &header, sizeof header);
    words.push_back(0);  // no menu
    words.push_back(0);  // the system's dialog class
    for (const wchar_t c : title)
        words.push_back(static_cast<WORD>(c));
    words.push_back(0);
    return words;
}

}  // namespace

void ShowWin32AboutBox(HWND owner, const std::wstring& title, const std::vector<std::wstring>& lines, HFONT font)
{
    // The dialog reaches both locals by address; they last long enough because the call returns
    // only after the box has closed.
    const AboutBox box{lines, font};
    const std::vector<WORD> words = BoxTemplate(title);
    ::DialogBoxIndirectParamW(::GetModuleHandleW(nullptr), reinterpret_cast<const DLGTEMPLATE*>(words.data()), owner,
                              AboutProc, reinterpret_cast<LPARAM>(&box));
}
