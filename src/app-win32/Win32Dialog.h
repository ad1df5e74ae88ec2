#pragma once

#include "app-win32/Picture.h"
#include "dialog/DialogLogic.h"
#include "dialog/DialogTemplate.h"
#include "dialog/DialogView.h"

#include <windows.h>
#include <shellapi.h>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>
#include <vector>

class DeviceWatcher;

// What the dialog works with besides its window.
struct Win32DialogServices {
    Clock& clock;
    TraceSink& trace;
    DevicePlatform& platform;
    // Where the device record is written; empty: the registry key of the program.
    std::string deviceRecordPath;
    // Keeps the system awake while the flash is written; none: nothing held.
    SleepInhibitor* inhibitor = nullptr;
};

// The main dialog as a native Win32 dialog: made at run time from the dialog template (dialog
// units through MapDialogRect, the same numbers, texts, styles and tab order), its colour buttons
// and progress bar owner-drawn, over the program's picture. It shows what the dialog logic sets
// and forwards the window's messages to it; the logic decides. Results of the device worker come
// back as posted messages: the window thread never talks to the transmitter.
class Win32Dialog final : private DialogView {
public:
    explicit Win32Dialog(const Win32DialogServices& services);
    ~Win32Dialog() override;
    Win32Dialog(const Win32Dialog&) = delete;
    Win32Dialog& operator=(const Win32Dialog&) = delete;

    // Runs the dialog modally on this thread until it ends; its result (1: Exit, 0: otherwise).
    int DoModal(HWND owner = nullptr);
    // The dialog's window while it runs; null before and after.
    [[nodiscard]] HWND Window() const { return m_window; }
    [[nodiscard]] DialogLogic& Logic() { return *m_logic; }
    // Runs `work` on the dialog's thread `delayMs` after it has come up (from now on, when called
    // on the dialog's thread while it runs).
    void AfterStart(int delayMs, std::function<void()> work);
    // Runs `work` on the dialog's thread and returns once it has run there (from any other thread
    // while the dialog runs; tests).
    void Invoke(const std::function<void()>& work);

    // The messages the window posts to itself.
    static constexpr UINT kPostedWork = WM_APP + 1;
    static constexpr UINT kDeviceEvents = WM_APP + 2;
    static constexpr UINT kInvoke = WM_APP + 3;
    // Why the system may not shut down now.
    static constexpr const wchar_t* kShutdownBlockReason = L"Writing the transmitter's firmware";

private:
    static INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK EditProc(HWND edit, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                     DWORD_PTR self);
    INT_PTR OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void OnInitDialog();
    void OnCommand(int id, int code);
    void OnDrawItem(const DRAWITEMSTRUCT& item);
    void OnContextMenu(POINT at);
    void OnDropFiles(HDROP drop);
    void OnEraseBackground(HDC dc);
    HBRUSH OnControlColour(HDC dc, HWND control);
    bool OnQueryEndSession();
    void RunPostedWork();

    // Creation from the template.
    void UseSmoothFont();
    void CreateControls();
    void CreateControl(const ControlTemplate& entry);
    void AddToolTipControl();
    void LetValueLabelsUseFreeWidth();
    [[nodiscard]] HWND Control(int id) const;
    void RedrawProgressBar();

    // The view.
    std::string Text(int control) override;
    void SetText(int control, std::string_view text) override;
    bool IsChecked(int control) override;
    void SetChecked(int control, bool checked) override;
    bool IsEnabled(int control) override;
    void Enable(int control, bool enable) override;
    bool IsShown(int control) override;
    void Show(int control, bool show) override;
    void SetToolTip(int control, std::string_view text) override;
    void SetFocus(int control) override;
    bool HasFocus(int control) override;
    void SetTextLimit(int control, int characters) override;
    void SetProgress(int percent) override;
    void AddModeItem(std::string_view text) override;
    int ModeSelection() override;
    void SelectMode(int index) override;
    void AcceptFiles(bool accept) override;
    void Message(std::string_view title, std::string_view text) override;
    bool AskOkCancel(std::string_view title, std::string_view text, DefaultAnswer answer) override;
    void WithdrawQuestion() override;
    std::string ChooseFile(const FileChoice& choice) override;
    void ShowAbout() override;
    void StartTimer(int id, int periodMs) override;
    void StopTimer(int id) override;
    void WatchDevices(DeviceMonitor* monitor) override;
    void EndDialog(int result) override;
    void Post(std::function<void()> work) override;

    HWND m_window = nullptr;
    bool m_asking = false;  // an OK/Cancel box is open
    HWND m_toolTips = nullptr;
    std::map<int, HWND> m_controls;
    std::vector<HWND> m_unnumbered;
    std::map<int, unsigned> m_styles;  // of each numbered control, as the template gives them
    std::map<int, bool> m_insideProgressBar;  // labels written inside the bar: shown or not
    std::map<int, std::wstring> m_toolTipTexts;
    std::wstring m_progressToolTip;
    int m_percent = 0;
    int m_settingText = 0;  // the program is setting a text: no change notifications
    HBRUSH m_white = nullptr;
    struct FontDeleter {
        void operator()(HFONT font) const { ::DeleteObject(font); }
    };
    // The template's font asked for smoothed edges: without it Wine draws 0 like a barred Θ.
    std::unique_ptr<std::remove_pointer_t<HFONT>, FontDeleter> m_smoothFont;
    Picture m_background;
    Picture m_executePicture;
    Picture m_exitPicture;
    Picture m_iconPicture;
    HICON m_icon = nullptr;
    std::vector<std::pair<int, std::function<void()>>> m_afterStart;
    std::map<UINT_PTR, std::function<void()>> m_delayed;
    UINT_PTR m_nextDelayTimer = 0x1000;  // above the logic's timer numbers
    std::unique_ptr<DeviceWatcher> m_watcher;
    DeviceMonitor* m_monitor = nullptr;

    std::mutex m_postLock;
    std::deque<std::function<void()>> m_posted;  // guarded by m_postLock

    std::unique_ptr<DialogLogic> m_logic;  // last: it goes first, while the view is whole
};
