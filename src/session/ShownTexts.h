#pragma once

#include "session/OperationObserver.h"

#include <mutex>
#include <optional>
#include <string>
#include <vector>

// Stands between the operations and the front end's observer: every call goes on to the front end
// as it came, and the messages and the last step text shown are kept, as is whether the installed
// version was asked to be read again, so that an operation's result can tell them without each
// front end noting them itself. An operation starts them anew when it begins.
class ShownTexts final : public OperationObserver {
public:
    explicit ShownTexts(OperationObserver& frontEnd);

    // Forgets the texts kept so far: an operation begins.
    void Restart();
    // The messages shown since then, in order.
    [[nodiscard]] std::vector<std::string> Messages() const;
    // The step text shown last since then (an operation's ending text); none when it showed none.
    [[nodiscard]] std::optional<std::string> LastStep() const;
    // Whether the installed version was asked to be read again since then.
    [[nodiscard]] bool VersionCheckAsked() const;

    void Step(std::string_view text) override;
    void BeginStep(std::string_view text, int percent) override;
    void Status(std::string_view text) override;
    void Progress(int percent) override;
    void ProgressBytes(int percent, std::int64_t done, std::int64_t total) override;
    void Message(std::string_view text) override;
    [[nodiscard]] bool Ask(std::string_view question) override;
    void Warning(std::string_view title, std::string_view text) override;
    void Fact(OperationFact fact, std::string_view text) override;
    void InputsLocked(bool locked) override;
    void StartAllowed(bool allowed) override;
    void DetectionStarted() override;
    void TargetGone() override;
    void VersionCheckDue() override;
    void ExchangeFields(bool save) override;

private:
    OperationObserver& m_frontEnd;
    mutable std::mutex m_lock;
    std::vector<std::string> m_messages;
    std::optional<std::string> m_lastStep;
    bool m_versionCheck = false;
};
