#pragma once

#include "ControlMap.h"
#include "JsonText.h"

#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <vector>

class TargetSession;

// The dialog's controls for the command line: keeps their state in memory and shows what the
// operations say — status texts and progress on standard error (one updating line on a terminal),
// messages on standard error, or every event as a JSON line on standard output.
class ConsoleControlMap final : public ControlMap {
public:
    struct Style {
        bool json = false;
        bool quiet = false;
        bool assumeYes = false;
        bool progressLine = false;    // standard error is a terminal
        bool canAsk = false;          // standard input is a terminal
    };

    explicit ConsoleControlMap(Style style, std::FILE* out = stdout, std::FILE* err = stderr,
                               std::FILE* in = stdin);
    // The data exchange copies the serial-number edits to and from this session.
    void AttachSession(TargetSession* session);

    std::string Text(int control) override;
    void SetText(int control, std::string_view text) override;
    bool IsChecked(int control) override;
    void SetChecked(int control, bool checked) override;
    bool IsEnabled(int control) override;
    void Enable(int control, bool enable) override;
    void Show(int control, bool show) override;
    void SetProgress(int percent) override;
    int ModeSelection() override;
    void SelectMode(int index) override;
    void AcceptFiles(bool) override {}
    void MessageBox(std::string_view text) override;
    bool AskOkCancel(std::string_view text) override;
    void ShowWarning(std::string_view title, std::string_view text) override;
    void UpdateData(bool save) override;
    void StartVersionTimer() override;

    // One more JSON event (with --json) in line with the others.
    void Event(const JsonObject& object);
    // Ends the progress line and, with --json, writes the result event with the warnings: the
    // failures after which the operation went on (and still verified, when ok).
    void Finish(bool ok, int exitCode, const std::vector<std::string>& warnings = {});
    // A warning of the program's own: a line on standard error, and with --json a warning event.
    void Warn(std::string_view text);
    // Finish, then `lastLine` on standard error, and the process ends with `exitCode` at once;
    // nothing the running operation says afterwards reaches the terminal.
    [[noreturn]] void FinishAndExit(int exitCode, std::string_view lastLine);
    [[nodiscard]] bool VersionTimerStarted() const;
    // The text of the last message box, for the line that ends the run.
    [[nodiscard]] std::string LastMessage() const;

private:
    void DrawProgressLine();
    void EndProgressLine();
    void EmitJson(const JsonObject& object);

    Style m_style;
    std::FILE* m_out;
    std::FILE* m_err;
    std::FILE* m_in;
    TargetSession* m_session = nullptr;

    mutable std::mutex m_lock;
    std::map<int, std::string> m_texts;
    std::map<int, bool> m_checked;
    std::map<int, bool> m_enabled;
    int m_mode = 1;
    int m_progress = 0;
    int m_lastPrintedProgress = -1;
    std::string m_status;
    bool m_lineOpen = false;
    bool m_versionTimer = false;
    std::string m_lastMessage;
};
