#pragma once

#include "session/OperationObserver.h"

#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

// One call an operation made to its observer, in order.
struct ObserverEvent {
    enum class Kind {
        Step,
        Status,
        Progress,
        Message,
        Question,
        Warning,
        Fact,
        InputsLocked,
        StartAllowed,
        DetectionStarted,
        TargetGone,
        VersionCheck,
        ExchangeFields
    };
    Kind kind;
    std::string text;  // step, status, message, question, fact, or warning "title: text"
    int value = 0;  // progress, answer, lock or save flag, the fact's kind

    bool operator==(const ObserverEvent&) const = default;
};

// A plain observer for the operations' tests: records every call in order, keeps the latest of
// each kind of text, and answers questions from a script (Cancel once the script is used up).
class RecordingObserver final : public OperationObserver {
public:
    void Step(std::string_view text) override;
    void Status(std::string_view text) override;
    void Progress(int percent) override;
    void Message(std::string_view text) override;
    bool Ask(std::string_view question) override;
    void Warning(std::string_view title, std::string_view text) override;
    void Fact(OperationFact fact, std::string_view text) override;
    void InputsLocked(bool locked) override;
    void StartAllowed(bool allowed) override;
    void DetectionStarted() override;
    void TargetGone() override;
    void VersionCheckDue() override;
    void ExchangeFields(bool save) override;

    void AnswerNext(bool ok);

    [[nodiscard]] std::vector<ObserverEvent> Events() const;
    [[nodiscard]] std::vector<ObserverEvent> EventsOf(ObserverEvent::Kind kind) const;
    // Every step text, status text, message, question, warning, progress value shown, in order.
    [[nodiscard]] std::vector<std::string> Steps() const;
    [[nodiscard]] std::vector<std::string> Statuses() const;
    [[nodiscard]] std::vector<std::string> Messages() const;
    [[nodiscard]] std::vector<std::string> Questions() const;
    [[nodiscard]] std::vector<std::string> Warnings() const;
    [[nodiscard]] std::vector<int> ProgressValues() const;
    [[nodiscard]] std::vector<std::string> FactsOf(OperationFact fact) const;
    // The texts showing now: the last step and status (empty before any), the last of a fact.
    [[nodiscard]] std::string StepText() const;
    [[nodiscard]] std::string StatusText() const;
    [[nodiscard]] std::string FactText(OperationFact fact) const;
    [[nodiscard]] int Progress() const;
    // Whether an operation holds the inputs now, whether a start is allowed (it is before any call).
    [[nodiscard]] bool InputsHeld() const;
    [[nodiscard]] bool StartsAllowed() const;
    [[nodiscard]] int VersionChecks() const;
    // Forgets the calls so far; the texts showing now stay.
    void ClearEvents();
    // Test set-up: the step text showing, without an event.
    void PresetStep(std::string text);

private:
    [[nodiscard]] std::vector<std::string> TextsOf(ObserverEvent::Kind kind) const;
    void Record(ObserverEvent event);

    mutable std::mutex m_lock;
    std::vector<ObserverEvent> m_events;
    std::deque<bool> m_answers;
    std::string m_step;
    std::string m_status;
    std::map<OperationFact, std::string> m_facts;
    int m_progress = 0;
    bool m_inputsHeld = false;
    bool m_startAllowed = true;
};
