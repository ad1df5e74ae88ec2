#pragma once

#include "dialog/ControlIds.h"
#include "session/OperationObserver.h"

#include <cstdint>
#include <string>
#include <string_view>

// The dialog's controls by number, message boxes, questions and the data exchange, as its
// behaviour (DialogLogic) and its adapter of the operations (DialogObserver) use them. A view
// implements it; calls may come from any thread and return once the view has carried them out (the dialog marshals them
// to its user-interface thread and waits).
class ControlMap {
public:
    virtual ~ControlMap() = default;

    [[nodiscard]] virtual std::string Text(int control) = 0;
    virtual void SetText(int control, std::string_view text) = 0;
    [[nodiscard]] virtual bool IsChecked(int control) = 0;
    virtual void SetChecked(int control, bool checked) = 0;
    [[nodiscard]] virtual bool IsEnabled(int control) = 0;
    virtual void Enable(int control, bool enable) = 0;
    virtual void Show(int control, bool show) = 0;
    // Position of the progress bar (control 1015), 0 to 100.
    virtual void SetProgress(int percent) = 0;
    // The same with what the bar measures, where the operation knows it: `done` of `total` bytes.
    // A front end that shows only the bar keeps this default.
    virtual void SetProgressBytes(int percent, std::int64_t done, std::int64_t total)
    {
        static_cast<void>(done);
        static_cast<void>(total);
        SetProgress(percent);
    }
    // A new step: the step text (control 1002) and the bar's position together, in one call on the
    // user-interface thread, so that no paint shows one without the other. The text goes first: a
    // bar that paints at once when its position changes then paints both.
    virtual void SetStep(std::string_view text, int percent)
    {
        SetText(ctl::kProgressText, text);
        SetProgress(percent);
    }
    // Index of the mode selector (control 1044); -1 when nothing is selected.
    [[nodiscard]] virtual int ModeSelection() = 0;
    // Selects a mode without running the selection-change handler.
    virtual void SelectMode(int index) = 0;
    // Whether files dropped on the dialog are taken.
    virtual void AcceptFiles(bool accept) = 0;

    // A message with an OK button under the application's title.
    virtual void MessageBox(std::string_view text) = 0;
    // A question under "Warning!!" with OK and Cancel; true for OK.
    [[nodiscard]] virtual bool AskOkCancel(std::string_view text) = 0;
    // A warning under its own title with an OK button.
    virtual void ShowWarning(std::string_view title, std::string_view text) = 0;

    // The data exchange of the serial-number fields: save copies the edits into the session's
    // strings, load puts those strings back into the edits.
    virtual void UpdateData(bool save) = 0;
    // Timer 2: the installed version is read once, 200 ms from now.
    virtual void StartVersionTimer() = 0;
};
