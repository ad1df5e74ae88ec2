/*
 * Runs the main dialog as native Windows controls and stands between the system's messages and a
 * DialogLogic, which in turn acts on the window through the DialogView interface. DoModal creates
 * an empty frame, WM_INITDIALOG fills it from the template's table, and from then on DialogProc
 * finds the object in the window's user data and OnMessage passes events to the logic. Other
 * threads reach the window's thread through Invoke, which waits, or Post, which queues under a
 * lock. m_window is set only while the window exists, and several methods choose their path by it.
 */
#include "app-win32/Win32Dialog.h"

#include "app-win32/DeviceWatcher.h"
#include "app-win32/FileChooser.h"
#include "app-win32/Utf16.h"
#include "app-win32/Win32AboutBox.h"
#include "dialog/AboutBox.h"
#include "dialog/ControlIds.h"
#include "dialog/DialogColours.h"
#include "dialog/HexFieldCharacter.h"
#include "dialog/ProgressBarText.h"

#include <commctrl.h>
#include <shellapi.h>

#include <cstring>
#include <string_view>

namespace {

// The in-memory template of the dialog itself, without controls (they are made one by one from
// the dialog template's table), in its font: MapDialogRect then converts with that font's units.
std::vector<WORD> DialogFrameTemplate(const DialogTemplate& table)
{
    DLGTEMPLATE header{};
    header.style = DS_SETFONT | DS_MODALFRAME | DS_CENTER | WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
    header.cdit = 0;
    header.cx = static_cast<short>(table.width);
    header.cy = static_cast<short>(table.height);
    // The template is one run of words: header, menu, class, caption, then font size and font
    // name. The system reads it by position, so the order must not change.
    std::vector<WORD> words(sizeof header / sizeof(WORD));
    std::memcpy(words.data(), &header, sizeof header);
    words.push_back(0);  // no menu
    words.push_back(0);  // the system's dialog class
    const auto append = [&words](const char* text) {
        for (const wchar_t c : ToWide(text))
            words.push_back(static_cast<WORD>(c));
        words.push_back(0);
    };
    append(table.caption);
    // The font size and name are read because DS_SETFONT is set; without that style the template
    // would have to end at the caption.
    words.push_back(static_cast<WORD>(table.fontPointSize));
    append(table.fontFamily);
    return words;
}

// The window class and the styles that go with it; CreateControl adds what any child window needs,
// such as WS_CHILD and WS_VISIBLE.
struct WindowKind {
    const wchar_t* className;
    DWORD style;
};

// Translates a control of the template's table into a system window class, turning the table's own
// style flags into that class's styles.
WindowKind KindOf(ControlKind kind, unsigned styles)
{
    switch (kind) {
    case ControlKind::Static: {
        DWORD style = SS_NOPREFIX | ((styles & style::kRightAligned) != 0 ? SS_RIGHT : SS_LEFT);
        if ((styles & style::kNotify) != 0)
            style |= SS_NOTIFY;
        // The static alignments are numbers in the low bits, not flags: SS_RIGHT (2) left beside
        // SS_LEFTNOWORDWRAP (12) would make 14, which is SS_BITMAP. Hence SS_RIGHT is taken out
        // first, and a shortened label is left-aligned even if the table asks for the right.
        if ((styles & (style::kPathEllipsis | style::kElideMiddle)) != 0)
            style = (style & ~SS_RIGHT) | SS_LEFTNOWORDWRAP | SS_PATHELLIPSIS | SS_NOTIFY;
        if ((styles & style::kBorder) != 0)
            style |= WS_BORDER;
        return {L"STATIC", style};
    }
    case ControlKind::Edit:
    case ControlKind::HexEdit: {
        DWORD style = WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL;
        if ((styles & style::kDigitsOnly) != 0)
            style |= ES_NUMBER;
        if ((styles & style::kRightAligned) != 0)
            style |= ES_RIGHT;
        if ((styles & style::kUpperCase) != 0)
            style |= ES_UPPERCASE;
        return {L"EDIT", style};
    }
    case ControlKind::PushButton: return {L"BUTTON", BS_PUSHBUTTON | WS_TABSTOP};
    case ControlKind::ColourButton:
    // Owner-drawn: the system sends WM_DRAWITEM for these, which ends in OnDrawItem.
    case ControlKind::PictureButton: return {L"BUTTON", BS_OWNERDRAW | WS_TABSTOP};
    case ControlKind::CheckBox: return {L"BUTTON", BS_AUTOCHECKBOX | WS_TABSTOP};
    case ControlKind::ComboBox: return {L"COMBOBOX", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP};
    case ControlKind::ProgressBar: return {L"STATIC", SS_OWNERDRAW | SS_NOTIFY};
    }
    // Reached only by a value that none of the cases names.
    return {L"STATIC", 0};
}

COLORREF ToColorRef(Rgb colour)
{
    return RGB(colour.red, colour.green, colour.blue);
}

// Horizontal dialog units that LetValueLabelsUseFreeWidth keeps free between a widened label and
// its neighbour.
constexpr int kFreeSpaceGapUnits = 8;

}  // namespace

Win32Dialog::Win32Dialog(const Win32DialogServices& services)
    : m_white(::CreateSolidBrush(ToColorRef(kWhite))),
      m_background(L"BACKGROUND_PNG"),
      m_executePicture(L"EXECUTE_PNG"),
      m_exitPicture(L"EXIT_PNG"),
      m_iconPicture(L"ICON_PNG")
{
    // Room for 1040 characters, filled with nulls, so that the conversion below stops at the end
    // of the path.
    std::vector<wchar_t> module(MAX_PATH * 4, L'\0');
    ::GetModuleFileNameW(nullptr, module.data(), static_cast<DWORD>(module.size()));
    // The logic receives this object as its view before there is a window, so view calls made this
    // early have to cope with m_window being null.
    m_logic = std::make_unique<DialogLogic>(static_cast<DialogView&>(*this),
                                            DialogLogicServices{services.clock, services.trace, services.platform,
                                                                services.deviceRecordPath, services.inhibitor,
                                                                ToUtf8(module.data())});
    m_icon = m_iconPicture.MakeIcon();
}

Win32Dialog::~Win32Dialog()
{
    // The logic holds a reference to this object as its view, so it goes first, while the other
    // members still exist.
    m_logic.reset();
    m_watcher.reset();
    if (m_icon != nullptr)
        ::DestroyIcon(m_icon);
    ::DeleteObject(m_white);
}

int Win32Dialog::DoModal(HWND owner)
{
    // Must stay alive during the call below, which returns only when the dialog has ended. The
    // result is the value given to EndDialog, or -1 when the system cannot create the dialog.
    const std::vector<WORD> frame = DialogFrameTemplate(MainDialogTemplate());
    const INT_PTR result =
        ::DialogBoxIndirectParamW(::GetModuleHandleW(nullptr), reinterpret_cast<const DLGTEMPLATE*>(frame.data()),
                                  owner, DialogProc, reinterpret_cast<LPARAM>(this));
    return static_cast<int>(result);
}

void Win32Dialog::AfterStart(int delayMs, std::function<void()> work)
{
    // Timers need a window, so earlier work waits in m_afterStart until OnInitDialog hands it in
    // again.
    if (m_window == nullptr) {
        m_afterStart.emplace_back(delayMs, std::move(work));
        return;
    }
    // These ids share the window's timers with those of StartTimer. WM_TIMER looks in m_delayed
    // first, so an id used by both would never reach the logic while the delayed work is waiting.
    const UINT_PTR timer = m_nextDelayTimer++;
    m_delayed[timer] = std::move(work);
    ::SetTimer(m_window, timer, static_cast<UINT>(delayMs), nullptr);
}

INT_PTR CALLBACK Win32Dialog::DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* self = reinterpret_cast<Win32Dialog*>(::GetWindowLongPtrW(window, DWLP_USER));
    if (message == WM_INITDIALOG) {
        // The pointer that DoModal passed along; it is stored in the window so that later messages
        // find it.
        self = reinterpret_cast<Win32Dialog*>(lParam);
        ::SetWindowLongPtrW(window, DWLP_USER, lParam);
        self->m_window = window;
    }
    // Some messages, WM_SETFONT among them, arrive before WM_INITDIALOG, when no object is stored
    // yet.
    if (self == nullptr)
        return FALSE;
    const INT_PTR handled = self->OnMessage(message, wParam, lParam);
    // The window's last message: from here on Post, StopTimer and AfterStart see that there is no
    // window.
    if (message == WM_NCDESTROY)
        self->m_window = nullptr;
    return handled;
}

// Returns TRUE for a message dealt with here. For most messages that is not the answer the sender
// gets: where the answer matters it is stored in DWLP_MSGRESULT first. WM_INITDIALOG and the
// colour messages are exceptions whose return value counts directly.
INT_PTR Win32Dialog::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG: OnInitDialog(); return TRUE;
    case WM_COMMAND: OnCommand(LOWORD(wParam), HIWORD(wParam)); return TRUE;
    case WM_CLOSE: m_logic->OnCancel(); return TRUE;
    case WM_TIMER:
        if (const auto delayed = m_delayed.find(wParam); delayed != m_delayed.end()) {
            ::KillTimer(m_window, wParam);
            // Moved out and erased before it runs, because the work may call AfterStart and so
            // change the map. Killing the timer first makes it fire once only.
            const std::function<void()> work = std::move(delayed->second);
            m_delayed.erase(delayed);
            work();
        } else {
            m_logic->OnTimer(static_cast<int>(wParam));
        }
        return TRUE;
    case kPostedWork: RunPostedWork(); return TRUE;
    // The pointer leads to the function that Invoke's caller holds; it stays valid because
    // SendMessage waits for this to return.
    case kInvoke: (*reinterpret_cast<const std::function<void()>*>(lParam))(); return TRUE;
    case kDeviceEvents:
        m_logic->OnDeviceEvents();
        // Asked only after the logic has run, since its handling of the events may have called
        // WatchDevices and removed the watcher.
        if (m_watcher)
            m_watcher->Acknowledge();
        return TRUE;
    case WM_DRAWITEM: OnDrawItem(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam)); return TRUE;
    case WM_ERASEBKGND:
        OnEraseBackground(reinterpret_cast<HDC>(wParam));
        ::SetWindowLongPtrW(m_window, DWLP_MSGRESULT, TRUE);
        return TRUE;
    // The brush itself is returned, not TRUE.
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORBTN:
        return reinterpret_cast<INT_PTR>(
            OnControlColour(reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam)));
    // A click on the dialog's bare surface does not take the focus from an entry field, so the
    // fields are committed here.
    case WM_LBUTTONDOWN: m_logic->CommitEntryFields(); return TRUE;
    case WM_CONTEXTMENU:
        // The halves are signed: coordinates are negative on a screen left of or above the main
        // one, and the keyboard's (-1, -1) would otherwise arrive as 65535.
        OnContextMenu(POINT{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))});
        return TRUE;
    case WM_DROPFILES: OnDropFiles(reinterpret_cast<HDROP>(wParam)); return TRUE;
    case WM_QUERYENDSESSION:
        ::SetWindowLongPtrW(m_window, DWLP_MSGRESULT, OnQueryEndSession() ? TRUE : FALSE);
        return TRUE;
    case WM_DPICHANGED: {
        const RECT* suggested = reinterpret_cast<const RECT*>(lParam);
        ::SetWindowPos(m_window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                       suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
        return TRUE;
    }
    // The workers are let go while the window still exists to receive their messages.
    case WM_DESTROY: m_logic->StopServingWorkers(); return FALSE;
    default: return FALSE;
    }
}

void Win32Dialog::OnInitDialog()
{
    // The font comes before the controls, as CreateControl gives each one whatever font the dialog
    // has at that moment.
    UseSmoothFont();
    CreateControls();
    if (m_icon != nullptr) {
        ::SendMessageW(m_window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_icon));
        ::SendMessageW(m_window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_icon));
    }
    m_logic->OnInitDialog();
    // Once the logic has hidden what is never drawn: the labels grow into the space that leaves.
    LetValueLabelsUseFreeWidth();
    std::vector<std::pair<int, std::function<void()>>> afterStart;
    // m_window is set by now, so AfterStart starts timers instead of queueing the work again.
    afterStart.swap(m_afterStart);
    for (auto& [delayMs, work] : afterStart)
        AfterStart(delayMs, std::move(work));
    // Work posted before the window existed.
    ::PostMessageW(m_window, kPostedWork, 0, 0);
}

void Win32Dialog::UseSmoothFont()
{
    // Copies the description of the template's font and changes only the quality, so size and face
    // stay as MapDialogRect's units expect. If a step fails, the dialog keeps the template's font.
    LOGFONTW face{};
    const auto templateFont = reinterpret_cast<HFONT>(::SendMessageW(m_window, WM_GETFONT, 0, 0));
    if (templateFont == nullptr || ::GetObjectW(templateFont, sizeof face, &face) != sizeof face)
        return;
    face.lfQuality = CLEARTYPE_QUALITY;
    // A window does not own the font it is given, so the member must keep it for as long as the
    // controls use it.
    m_smoothFont.reset(::CreateFontIndirectW(&face));
    if (m_smoothFont)
        ::SendMessageW(m_window, WM_SETFONT, reinterpret_cast<WPARAM>(m_smoothFont.get()), FALSE);
}

void Win32Dialog::CreateControls()
{
    AddToolTipControl();
    // The table's order becomes the order in which Tab visits the controls.
    for (const ControlTemplate& entry : MainDialogTemplate().controls)
        CreateControl(entry);
}

void Win32Dialog::CreateControl(const ControlTemplate& entry)
{
    // The corners are converted, not the sizes, so that edges which meet in dialog units also meet
    // in pixels.
    RECT place{entry.x, entry.y, entry.x + entry.width, entry.y + entry.height};
    ::MapDialogRect(m_window, &place);
    const WindowKind kind = KindOf(entry.kind, entry.styles);
    DWORD style = WS_CHILD | kind.style;
    // A control inside the progress bar gets a window but is never created visible.
    if ((entry.styles & (style::kHidden | style::kInsideProgressBar)) == 0)
        style |= WS_VISIBLE;
    if ((entry.styles & style::kDisabled) != 0)
        style |= WS_DISABLED;
    // Unnumbered controls all get -1, which OnCommand has no case for.
    const int id = entry.id == kNoControlId ? -1 : entry.id;
    const DWORD extended = kind.className == std::wstring_view(L"EDIT") ? WS_EX_CLIENTEDGE : 0;
    // An owner-drawn window's text is what accessibility (MSAA) reads as its name: the bar, which
    // has none in the template, gets the name the Linux dialog gives it.
    const char* text = entry.kind == ControlKind::ProgressBar ? kProgressBarName : entry.text;
    const HWND control =
        ::CreateWindowExW(extended, kind.className, ToWide(text).c_str(), style, place.left, place.top,
                          place.right - place.left, place.bottom - place.top, m_window,
                          reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), ::GetModuleHandleW(nullptr), nullptr);
    if (control == nullptr)
        return;
    ::SendMessageW(control, WM_SETFONT, ::SendMessageW(m_window, WM_GETFONT, 0, 0), FALSE);
    // Kept in a list of their own, since they would overwrite one another under a single key in
    // m_controls. LetValueLabelsUseFreeWidth still needs them as neighbours.
    if (entry.id == kNoControlId) {
        m_unnumbered.push_back(control);
        return;
    }
    m_controls[entry.id] = control;
    m_styles[entry.id] = entry.styles;
    // Notes whether the template shows the control. Its window cannot tell, as it is created
    // hidden either way.
    if ((entry.styles & style::kInsideProgressBar) != 0)
        m_insideProgressBar[entry.id] = (entry.styles & style::kHidden) == 0;
    // EditProc gets the control's id as the subclass id and this object as its reference data.
    if (entry.kind == ControlKind::HexEdit || entry.id == ctl::kCodePath)
        ::SetWindowSubclass(control, EditProc, static_cast<UINT_PTR>(entry.id), reinterpret_cast<DWORD_PTR>(this));
}

void Win32Dialog::AddToolTipControl()
{
    m_toolTips = ::CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT,
                                   CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, m_window, nullptr,
                                   ::GetModuleHandleW(nullptr), nullptr);
    // A width limit in pixels; setting one also makes the tips break into several lines.
    if (m_toolTips != nullptr)
        ::SendMessageW(m_toolTips, TTM_SETMAXTIPWIDTH, 0, 600);
}

// Widens each visible label that shortens its text in the middle, up to the nearest visible
// control on its right in the same rows or up to the dialog's edge. A label from 100 to 200 with a
// neighbour at 320 and a gap of 14 becomes 320 - 14 - 100 = 206 wide.
void Win32Dialog::LetValueLabelsUseFreeWidth()
{
    RECT gapUnits{0, 0, kFreeSpaceGapUnits, 0};
    ::MapDialogRect(m_window, &gapUnits);
    RECT client{};
    ::GetClientRect(m_window, &client);
    // A control's rectangle in the dialog's client coordinates, as GetWindowRect answers in screen
    // coordinates.
    const auto placeOf = [this](HWND control) {
        RECT place{};
        ::GetWindowRect(control, &place);
        ::MapWindowPoints(nullptr, m_window, reinterpret_cast<POINT*>(&place), 2);
        return place;
    };
    std::vector<HWND> everyControl = m_unnumbered;
    for (const auto& [id, control] : m_controls)
        everyControl.push_back(control);
    for (const auto& [id, control] : m_controls) {
        // The style bit is read instead of calling IsWindowVisible, which also asks about the
        // parent: the dialog is not shown yet, so it would report every control as hidden.
        if ((m_styles[id] & style::kElideMiddle) == 0 || (::GetWindowLongW(control, GWL_STYLE) & WS_VISIBLE) == 0)
            continue;
        const RECT place = placeOf(control);
        LONG limit = client.right;
        for (const HWND other : everyControl) {
            if (other == control || (::GetWindowLongW(other, GWL_STYLE) & WS_VISIBLE) == 0)
                continue;
            const RECT beside = placeOf(other);
            // Strict comparisons: a control that merely touches the label's rows from above or
            // below does not limit it.
            if (beside.top < place.bottom && beside.bottom > place.top && beside.left > place.left)
                limit = std::min(limit, beside.left);
        }
        // A label never gets narrower than the template made it, even where a neighbour is closer
        // than the gap.
        const LONG width = std::max(place.right - place.left, limit - gapUnits.right - place.left);
        ::SetWindowPos(control, nullptr, 0, 0, width, place.bottom - place.top, SWP_NOMOVE | SWP_NOZORDER);
    }
}

HWND Win32Dialog::Control(int id) const
{
    // Null for an id outside the table and for a control whose window could not be created.
    const auto found = m_controls.find(id);
    return found == m_controls.end() ? nullptr : found->second;
}

LRESULT CALLBACK Win32Dialog::EditProc(HWND edit, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                       DWORD_PTR self)
{
    auto* dialog = reinterpret_cast<Win32Dialog*>(self);
    switch (message) {
    case WM_CHAR:
        // The hexadecimal fields drop every other typed character.
        if (id != static_cast<UINT_PTR>(ctl::kCodePath) && !IsHexFieldCharacter(static_cast<char32_t>(wParam)))
            return 0;
        break;
    case WM_LBUTTONDOWN:
        // The logic hears of the click before the field itself handles it below.
        if (id == static_cast<UINT_PTR>(ctl::kCodePath))
            dialog->m_logic->OnCodePathClicked();
        break;
    // A subclass has to be removed before its window is gone; the message still goes on to the
    // default handling.
    case WM_NCDESTROY: ::RemoveWindowSubclass(edit, EditProc, id); break;
    default: break;
    }
    return ::DefSubclassProc(edit, message, wParam, lParam);
}

void Win32Dialog::OnCommand(int id, int code)
{
    DialogLogic& logic = *m_logic;
    // The dialog manager turns Enter into IDOK and Escape into IDCANCEL, so neither needs a button
    // with that id.
    if (id == IDOK) {
        logic.OnEnterKey();  // Enter: never a default button, never the end of the dialog
        return;
    }
    if (id == IDCANCEL) {
        logic.OnCancel();  // Escape
        return;
    }
    // Drops the controls' notifications while m_settingText is above zero. Enter and Escape were
    // dealt with above and still get through.
    if (m_settingText > 0)
        return;
    // Notification codes overlap between kinds of control: each control's own are asked.
    switch (id) {
    case ctl::kExecute:
        if (code == BN_CLICKED)
            logic.OnBnClickedExecute();
        return;
    case ctl::kExit:
        if (code == BN_CLICKED)
            logic.OnBnClickedExit();
        return;
    case ctl::kReconnect:
        if (code == BN_CLICKED)
            logic.OnReconnect();
        return;
    case ctl::kCodeButton:
        if (code == BN_CLICKED)
            logic.OnBnClickedCode();
        return;
    case ctl::kDataButton:
        if (code == BN_CLICKED)
            logic.OnBnClickedData();
        return;
    case ctl::kGetVersion:
        if (code == BN_CLICKED)
            logic.OnGetVersion();
        return;
    case ctl::kReadIdHex:
        if (code == BN_CLICKED)
            logic.OnReadIdHex();
        return;
    case ctl::kWriteId:
        if (code == BN_CLICKED)
            logic.OnWriteId();
        return;
    case ctl::kSerialOption:
        if (code == BN_CLICKED)
            logic.OnBnClickedSerialOption();
        return;
    case ctl::kSerialOptionCaption:
        if (code == STN_CLICKED)
            logic.OnStnClickedSerialOptionLabel();
        return;
    case ctl::kOffsetDisplay:
        // STN_DBLCLK is 1, and so is CBN_SELCHANGE: a code means something only together with its
        // control's id.
        if (code == STN_DBLCLK)
            logic.OnStnDblclickOffset();
        return;
    case ctl::kNumberDisplay:
        if (code == STN_DBLCLK)
            logic.OnStnDblclickNumber();
        return;
    // The user's choice only: CB_SETCURSEL sends no notification.
    case ctl::kMode:
        if (code == CBN_SELCHANGE)
            logic.OnCbnSelchangeMode();
        return;
    case ctl::kOffset:
        if (code == EN_SETFOCUS)
            logic.OnEnSetfocusOffset();
        else if (code == EN_KILLFOCUS)
            logic.OnEnKillfocusOffset();
        return;
    case ctl::kNumber:
        if (code == EN_SETFOCUS)
            logic.OnEnSetfocusNumber();
        else if (code == EN_KILLFOCUS)
            logic.OnEnKillfocusNumber();
        return;
    case ctl::kCodePath:
        if (code == EN_CHANGE)
            logic.OnEnUpdatePath();
        return;
    default: return;
    }
}

// Builds the menu afresh from the logic's entries each time, so that their enabled state is
// current.
void Win32Dialog::OnContextMenu(POINT at)
{
    if (at.x == -1 && at.y == -1) {  // from the keyboard: at the dialog's middle
        RECT client{};
        ::GetClientRect(m_window, &client);
        at = POINT{client.right / 2, client.bottom / 2};
        ::ClientToScreen(m_window, &at);
    }
    const HMENU menu = ::CreatePopupMenu();
    for (const ContextMenuEntry& entry : m_logic->ContextMenu())
        ::AppendMenuW(menu, MF_STRING | (entry.enabled ? MF_ENABLED : MF_GRAYED), static_cast<UINT_PTR>(entry.command),
                      ToWide(entry.text).c_str());
    // TPM_RETURNCMD makes the call return the chosen command instead of sending WM_COMMAND. Zero
    // means that nothing was chosen, so no entry may use 0 as its command.
    const int chosen = static_cast<int>(
        ::TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY, at.x, at.y, 0, m_window, nullptr));
    ::DestroyMenu(menu);
    if (chosen != 0)
        m_logic->OnContextCommand(chosen);
}

void Win32Dialog::OnDropFiles(HDROP drop)
{
    std::vector<std::string> paths;
    const UINT count = ::DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < count; ++i) {
        // The length asked for leaves out the terminating null, which the copy does write: a path
        // of 12 characters needs 13, and the resize cuts the null off again.
        std::wstring path(::DragQueryFileW(drop, i, nullptr, 0) + 1, L'\0');
        const UINT length = ::DragQueryFileW(drop, i, path.data(), static_cast<UINT>(path.size()));
        path.resize(length);
        paths.push_back(ToUtf8(path));
    }
    // The point has to be read before DragFinish frees the drop. It comes in client coordinates,
    // and the logic is given the screen's y.
    POINT at{};
    ::DragQueryPoint(drop, &at);
    ::ClientToScreen(m_window, &at);
    ::DragFinish(drop);
    m_logic->OnFilesDropped(paths, static_cast<int>(at.y));
}

// The answer to the system's question whether the session may end. A refusal registers the reason
// shown to the user, and the next consent takes it away.
bool Win32Dialog::OnQueryEndSession()
{
    // Inside the write window the system is asked to wait, and told why.
    if (m_logic->MayStopNow()) {
        ::ShutdownBlockReasonDestroy(m_window);
        return true;
    }
    ::ShutdownBlockReasonCreate(m_window, kShutdownBlockReason);
    return false;
}

// Runs the work on the window's thread and returns when it is done. That thread must not itself be
// waiting for the caller, or neither would go on.
void Win32Dialog::Invoke(const std::function<void()>& work)
{
    ::SendMessageW(m_window, kInvoke, 0, reinterpret_cast<LPARAM>(&work));
}

// Queues the work for the window's thread and returns at once, unlike Invoke.
void Win32Dialog::Post(std::function<void()> work)
{
    {
        std::lock_guard lock(m_postLock);
        m_posted.push_back(std::move(work));
    }
    // Without a window the work stays queued; OnInitDialog posts the message that sets it going.
    if (m_window != nullptr)
        ::PostMessageW(m_window, kPostedWork, 0, 0);
}

void Win32Dialog::RunPostedWork()
{
    std::deque<std::function<void()>> posted;
    {
        std::lock_guard lock(m_postLock);
        // The whole queue is taken under the lock and run outside it, so that work may call Post
        // itself. After three quick posts the first message runs all three, and the other two find
        // the queue empty.
        posted.swap(m_posted);
    }
    for (const auto& work : posted)
        work();
}

void Win32Dialog::WatchDevices(DeviceMonitor* monitor)
{
    // The old watcher goes before a new one is made, so two never report to the window at once. A
    // null monitor just ends the watching.
    m_watcher.reset();
    m_monitor = monitor;
    if (monitor != nullptr && m_window != nullptr)
        m_watcher = std::make_unique<DeviceWatcher>(*monitor, m_window, kDeviceEvents);
}

// The result becomes the return value of DoModal.
void Win32Dialog::EndDialog(int result)
{
    ::EndDialog(m_window, result);
}

// Starting an id that is already running replaces its period. The ticks arrive at the logic's
// OnTimer with the same id.
void Win32Dialog::StartTimer(int id, int periodMs)
{
    ::SetTimer(m_window, static_cast<UINT_PTR>(id), static_cast<UINT>(periodMs), nullptr);
}

void Win32Dialog::StopTimer(int id)
{
    // With a null window KillTimer would look among the timers that belong to no window.
    if (m_window != nullptr)
        ::KillTimer(m_window, static_cast<UINT_PTR>(id));
}

// Conversations.

namespace {

UINT IconFor(std::string_view title)
{
    return DialogView::IsWarning(title) ? MB_ICONWARNING : 0;
}

}  // namespace

void Win32Dialog::Message(std::string_view title, std::string_view text)
{
    ::MessageBoxW(m_window, ToWide(text).c_str(), ToWide(title).c_str(), MB_OK | IconFor(title));
}

bool Win32Dialog::AskOkCancel(std::string_view title, std::string_view text, DefaultAnswer answer)
{
    const UINT defaultButton = answer == DefaultAnswer::Cancel ? MB_DEFBUTTON2 : MB_DEFBUTTON1;
    // The message box runs a message loop of its own, so timers and posted work still arrive while
    // it is open, and one of them may call WithdrawQuestion.
    m_asking = true;
    const int chosen = ::MessageBoxW(m_window, ToWide(text).c_str(), ToWide(title).c_str(),
                                     MB_OKCANCEL | defaultButton | IconFor(title));
    m_asking = false;
    return chosen == IDOK;
}

void Win32Dialog::WithdrawQuestion()
{
    if (!m_asking)
        return;
    // The message box is a dialog of this thread owned by the window; Cancel closes it.
    struct Search {
        HWND owner;
        HWND box;
    } search{m_window, nullptr};
    ::EnumThreadWindows(
        ::GetCurrentThreadId(),
        [](HWND window, LPARAM param) -> BOOL {
            // The callback cannot capture anything, so the owner sought and the box found travel
            // through its parameter.
            auto* wanted = reinterpret_cast<Search*>(param);
            wchar_t className[16] = {};
            ::GetClassNameW(window, className, 16);
            // #32770 is the system's class name for dialogs, message boxes included; the owner
            // test passes over dialogs that belong to other windows.
            if (::GetWindow(window, GW_OWNER) != wanted->owner || std::wstring_view(className) != L"#32770")
                return TRUE;
            wanted->box = window;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    // Posted as though Cancel had been clicked, so the box closes in its own loop and AskOkCancel
    // returns false.
    if (search.box != nullptr)
        ::PostMessageW(search.box, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
}

std::string Win32Dialog::ChooseFile(const FileChoice& choice)
{
    return ChooseFileWithSystemDialog(m_window, choice);
}

// Gives the box the font the dialog is using, which stays the dialog's own.
void Win32Dialog::ShowAbout()
{
    std::vector<std::wstring> lines;
    for (const std::string& line : AboutBoxLines("Windows, Win32 edition"))
        lines.push_back(ToWide(line));
    ShowWin32AboutBox(m_window, ToWide(kAboutBoxTitle), lines,
                      reinterpret_cast<HFONT>(::SendMessageW(m_window, WM_GETFONT, 0, 0)));
}
