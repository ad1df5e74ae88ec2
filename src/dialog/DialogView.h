#pragma once

#include <functional>
#include <string>
#include <string_view>

class DeviceMonitor;

// What a file chooser is asked for.
struct FileChoice {
    bool save = false;
    std::string title;
    std::string nameFilters;  // "Text(*.a);;Other(*.b)": entries separated by ";;"
    std::string defaultSuffix;
    std::string startIn;  // a folder or a file; empty: the chooser's own default
    std::string presetName;  // the name the chooser starts with
    bool pathMustExist = false;
    bool confirmOverwrite = false;
};

// The window the dialog logic works on, addressed by control number as the dialog template numbers
// its controls. A toolkit implements it (Qt on Linux, Win32 on Windows) and forwards the user's
// actions to the logic; it decides nothing. Every call comes on the user-interface thread, except
// Post(), which may come from any thread.
class DialogView {
public:
    virtual ~DialogView() = default;

    // Controls. Setting a text or a check state raises none of the control's own notifications.
    [[nodiscard]] virtual std::string Text(int control) = 0;
    virtual void SetText(int control, std::string_view text) = 0;
    [[nodiscard]] virtual bool IsChecked(int control) = 0;
    virtual void SetChecked(int control, bool checked) = 0;
    [[nodiscard]] virtual bool IsEnabled(int control) = 0;
    virtual void Enable(int control, bool enable) = 0;
    // Shown in the dialog's own terms (set to be shown), whether or not the window is on screen.
    [[nodiscard]] virtual bool IsShown(int control) = 0;
    virtual void Show(int control, bool show) = 0;
    virtual void SetToolTip(int control, std::string_view text) = 0;
    virtual void SetFocus(int control) = 0;
    // Whether the keyboard's focus is on the control.
    [[nodiscard]] virtual bool HasFocus(int control) = 0;
    // The most characters an edit takes from the keyboard.
    virtual void SetTextLimit(int control, int characters) = 0;
    // The progress bar (control 1015), 0 to 100.
    virtual void SetProgress(int percent) = 0;
    // The mode list (control 1044).
    virtual void AddModeItem(std::string_view text) = 0;
    // -1 when nothing is selected.
    [[nodiscard]] virtual int ModeSelection() = 0;
    virtual void SelectMode(int index) = 0;
    // Whether files dropped on the window are taken (and handed to the logic).
    virtual void AcceptFiles(bool accept) = 0;

    // Conversations, modal on the window.
    enum class DefaultAnswer { Ok, Cancel };
    // A box whose title warns ("Warning", "Warning!!") carries the toolkit's warning icon.
    [[nodiscard]] static bool IsWarning(std::string_view title) { return title.starts_with("Warning"); }
    virtual void Message(std::string_view title, std::string_view text) = 0;
    // true for OK.
    [[nodiscard]] virtual bool AskOkCancel(std::string_view title, std::string_view text, DefaultAnswer answer) = 0;
    // Closes the open question, whose reason has gone, as if Cancel was chosen. Nothing when no
    // question is open.
    virtual void WithdrawQuestion() = 0;
    // The chosen path; empty when the user cancelled.
    [[nodiscard]] virtual std::string ChooseFile(const FileChoice& choice) = 0;
    virtual void ShowAbout() = 0;

    // Timers by number: the view calls the logic's OnTimer(id) every period until stopped.
    virtual void StartTimer(int id, int periodMs) = 0;
    virtual void StopTimer(int id) = 0;
    // Calls the logic's OnDeviceEvents() on this thread whenever the monitor has events waiting,
    // until the view goes away or WatchDevices is called with another monitor.
    virtual void WatchDevices(DeviceMonitor* monitor) = 0;

    // Closes the window: the dialog ends with this result (1: Exit, 0: Escape or the close box).
    virtual void EndDialog(int result) = 0;
    // Runs `work` on the user-interface thread soon; from any thread. Work posted after the
    // window closed may be dropped.
    virtual void Post(std::function<void()> work) = 0;
};
