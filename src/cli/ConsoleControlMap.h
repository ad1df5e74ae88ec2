#pragma once

#include "Console.h"
#include "ControlMap.h"
#include "EventSink.h"

#include <map>
#include <mutex>
#include <string>

class TargetSession;

// The dialog's controls for the command line: keeps their state in memory and turns what the
// operations show into named events: "status" (1001), "step" (1002), "progress" (the bar, with
// its step and, where known, the bytes done of the total), "chip" (1016), "installed" (1078),
// "identity" (1077), "text" for any other control, "message", "question" and "warning". An event
// that comes from a control carries its number as "control". Texts are trimmed of padding and line
// ends; a status or step text shown again is no new event.
// Questions are asked on the console when someone can answer them there, and carry the installed
// and the new firmware version.
class ConsoleControlMap final : public ControlMap {
public:
    // `assumeYes`: every question is answered OK without asking (--yes).
    ConsoleControlMap(EventSink& events, Console& console, bool assumeYes);
    // The data exchange copies the serial-number edits to and from this session, and questions
    // take the installed version from its report.
    void AttachSession(TargetSession* session);

    std::string Text(int control) override;
    void SetText(int control, std::string_view text) override;
    bool IsChecked(int control) override;
    void SetChecked(int control, bool checked) override;
    bool IsEnabled(int control) override;
    void Enable(int control, bool enable) override;
    void Show(int control, bool show) override;
    void SetProgress(int percent) override;
    void SetProgressBytes(int percent, std::int64_t done, std::int64_t total) override;
    int ModeSelection() override;
    void SelectMode(int index) override;
    void AcceptFiles(bool) override {}
    void MessageBox(std::string_view text) override;
    bool AskOkCancel(std::string_view text) override;
    void ShowWarning(std::string_view title, std::string_view text) override;
    void UpdateData(bool save) override;
    void StartVersionTimer() override;

    // One more event of the front end's own, in line with the others.
    void Emit(const JsonObject& event);
    // A warning of the program's own (no control's).
    void Warn(std::string_view text);
    // The result event, the run's last.
    void Finish(const JsonObject& result);
    // The result event, then `lastLine` on the console, and the process ends with the result's
    // exit status at once; nothing the running operation says afterwards gets through.
    [[noreturn]] void FinishAndExit(const JsonObject& result, std::string_view lastLine);
    [[nodiscard]] bool VersionTimerStarted() const;
    // The text of the last message box, for the line that ends the run.
    [[nodiscard]] std::string LastMessage() const;

private:
    [[nodiscard]] std::string InstalledVersion() const;

    EventSink& m_events;
    Console& m_console;
    const bool m_assumeYes;
    TargetSession* m_session = nullptr;

    mutable std::mutex m_lock;
    std::map<int, std::string> m_texts;
    std::map<int, bool> m_checked;
    std::map<int, bool> m_enabled;
    int m_mode = 1;
    std::string m_step;
    bool m_versionTimer = false;
    std::string m_lastMessage;
};

// A text as events carry it: without the blanks and line ends around it.
std::string TrimmedText(std::string_view text);
