#pragma once

#include "cli/Console.h"
#include "cli/EventSink.h"

#include <mutex>
#include <string>

// The events of a run as people read them on a console. On a terminal the connection status and
// then each step get a live line, redrawn in place with the step's percentage and, where known,
// the bytes done of the total; a new step keeps the line of the last one on screen. Without a
// terminal the same as plain lines: each status and step once, then its percentages. Messages,
// warnings, questions answered without asking and trace lines are lines of their own. Within a
// step the percentage shown never goes back: the bar's return to 0 before the next step or after
// a failure would only hide how far the step got.
class TerminalView final : public EventSink {
public:
    TerminalView(Console& console, bool quiet);
    void Emit(const JsonObject& event) override;

    // What a person reads before answering a question event: the versions it is about, when
    // known, and the question itself.
    static std::string QuestionPrompt(const JsonObject& question);

private:
    void Status(const std::string& text);
    void Step(const std::string& text);
    void Progress(const JsonObject& event);
    void Question(const JsonObject& event);

    enum class Live { None, Status, Step };

    std::mutex m_lock;
    Console& m_console;
    const bool m_quiet;
    Live m_live = Live::None;
    std::string m_status;
    std::string m_step;
    int m_shownPercent = 0;  // the highest percentage shown for this step
};
