#pragma once

#include "dialog/ControlMap.h"

#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

// One thing an operation did to the dialog, in order.
struct ControlEvent {
    enum class Kind {
        Text,
        Check,
        Enable,
        Show,
        Progress,
        Mode,
        AcceptFiles,
        Message,
        Question,
        Warning,
        UpdateData,
        VersionTimer
    };
    Kind kind;
    int control = 0;  // control number where there is one
    std::string text;  // text, message, question, or warning "title: text"
    int value = 0;  // check/enable/show state, progress, mode, answer, save flag

    bool operator==(const ControlEvent&) const = default;
};

// An in-memory dialog: keeps the state of every control, records every change and message in
// order, and answers questions from a script (Cancel once the script is used up).
class RecordingControlMap final : public ControlMap {
public:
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
    void AcceptFiles(bool accept) override;
    void MessageBox(std::string_view text) override;
    bool AskOkCancel(std::string_view text) override;
    void ShowWarning(std::string_view title, std::string_view text) override;
    void UpdateData(bool save) override;
    void StartVersionTimer() override;

    // Test set-up: change state without recording an event.
    void Preset(int control, std::string text);
    void PresetChecked(int control, bool checked);
    void PresetEnabled(int control, bool enabled);
    void PresetMode(int index);
    void AnswerNext(bool ok);

    [[nodiscard]] std::vector<ControlEvent> Events() const;
    [[nodiscard]] std::vector<ControlEvent> EventsOf(ControlEvent::Kind kind) const;
    [[nodiscard]] std::vector<std::string> Messages() const;
    [[nodiscard]] std::vector<std::string> Questions() const;
    [[nodiscard]] std::vector<int> ProgressValues() const;
    // Every text control `control` was given, in order.
    [[nodiscard]] std::vector<std::string> TextsOf(int control) const;
    [[nodiscard]] int Progress() const;
    [[nodiscard]] bool IsShown(int control) const;
    [[nodiscard]] bool AcceptsFiles() const;
    [[nodiscard]] int VersionTimerStarts() const;
    void ClearEvents();

private:
    void Record(ControlEvent event);

    mutable std::mutex m_lock;
    std::map<int, std::string> m_texts;
    std::map<int, bool> m_checked;
    std::map<int, bool> m_enabled;  // absent: enabled
    std::map<int, bool> m_shown;  // absent: shown
    int m_progress = 0;
    int m_mode = 1;
    bool m_acceptFiles = true;
    std::deque<bool> m_answers;
    std::vector<ControlEvent> m_events;
};
