#pragma once

#include "session/OperationObserver.h"

#include <functional>
#include <mutex>
#include <string>
#include <vector>

// What the operations tell, as a fuzz target sees it: keeps the texts shown and the last step, checks
// the progress, and answers each question as the fuzzer's bytes say (through `answer`; OK once they
// are used up).
class FuzzObserver final : public OperationObserver {
public:
    using Answer = std::function<bool()>;
    explicit FuzzObserver(Answer answer) : m_answer(std::move(answer)) {}

    void Step(std::string_view text) override;
    void Status(std::string_view) override {}
    void Progress(int percent) override;
    void Message(std::string_view text) override;
    bool Ask(std::string_view question) override;
    void Warning(std::string_view title, std::string_view text) override;
    void Fact(OperationFact, std::string_view) override {}

    [[nodiscard]] std::vector<std::string> Messages() const;
    // The last step shown: an operation's ending text.
    [[nodiscard]] std::string LastStep() const;

private:
    mutable std::mutex m_lock;
    Answer m_answer;
    std::string m_step;
    std::vector<std::string> m_messages;
};
