#pragma once

#include "dialog/ControlMap.h"
#include "session/OperationObserver.h"

#include <vector>

// The dialog's side of the operations: turns what they tell into its controls, exactly as the
// dialog has always shown it (the step in 1002, the status in 1001, the bar 1015, the chip in 1016,
// the installed firmware in 1078, the identity record in 1077, the next serial number in 1006),
// and locks the fields an operation's plan came from while it runs, giving them back as they were.
class DialogObserver final : public OperationObserver {
public:
    explicit DialogObserver(ControlMap& controls) : m_controls(controls) {}

    void Step(std::string_view text) override;
    void Status(std::string_view text) override;
    void Progress(int percent) override;
    void BeginStep(std::string_view text, int percent) override;
    void ProgressBytes(int percent, std::int64_t done, std::int64_t total) override;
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

private:
    ControlMap& m_controls;
    // The plan's fields the last lock disabled (device worker only: one operation at a time).
    std::vector<int> m_lockedFields;
};
