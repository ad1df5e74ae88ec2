#pragma once

#include "ControlMap.h"

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

// The dialog as a fuzz target sees it: keeps every control's state and the texts shown, and answers
// each question as the fuzzer's bytes say (through `answer`; OK once they are used up).
class FuzzControlMap final : public ControlMap {
public:
    using Answer = std::function<bool()>;
    explicit FuzzControlMap(Answer answer) : m_answer(std::move(answer)) {}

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

    [[nodiscard]] std::vector<std::string> Messages() const;

private:
    mutable std::mutex m_lock;
    Answer m_answer;
    std::map<int, std::string> m_texts;
    std::map<int, bool> m_checked;
    std::map<int, bool> m_enabled;
    int m_mode = 1;
    std::vector<std::string> m_messages;
};
