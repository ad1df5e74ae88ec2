/*
 * Turns the events of a run into lines and a live line for people. Emit picks the handler by the
 * event's name and holds the lock throughout, so the private handlers rely on it and take none
 * themselves. Status, Step and Progress share m_live, the kind of text shown last, and use it to
 * decide whether the next live text follows the old line or replaces it.
 */
#include "cli/TerminalView.h"

#include "cli/TerminalText.h"
#include "session/Format.h"
#include "session/OperationObserver.h"

#include <algorithm>

namespace {

constexpr int kBarWidth = 20;

// An absent field and one that is not a string both read as empty, so an incomplete event throws
// nothing here.
std::string Field(const JsonObject& event, const char* name)
{
    const auto found = event.find(name);
    return found != event.end() && found->is_string() ? found->get<std::string>() : std::string();
}

std::string BytesText(const JsonObject& event)
{
    // One count without the other says nothing useful, so both must be there.
    if (!event.contains("bytes_done") || !event.contains("bytes_total"))
        return {};
    return Format("  %lld of %lld bytes", event["bytes_done"].get<long long>(), event["bytes_total"].get<long long>());
}

std::string Bar(int percent)
{
    // The division rounds down: 55 percent gives 11 marks and 99 gives 19, so the bar is full only
    // at 100. The clamp keeps both string lengths from going negative.
    const int filled = std::clamp(percent, 0, 100) * kBarWidth / 100;
    return "[" + std::string(static_cast<std::size_t>(filled), '#') +
           std::string(static_cast<std::size_t>(kBarWidth - filled), ' ') + "] ";
}

}  // namespace

TerminalView::TerminalView(Console& console, bool quiet) : m_console(console), m_quiet(quiet) {}

void TerminalView::Emit(const JsonObject& event)
{
    const std::string name = Field(event, "event");
    std::lock_guard lock(m_lock);
    if (name == "message" || name == "trace") {
        m_console.Line(Console::Stream::Err, Field(event, "text"));
    } else if (name == "warning") {
        const std::string title = Field(event, "title");
        m_console.Line(Console::Stream::Err, (title.empty() ? "" : title + ": ") + Field(event, "text"));
    } else if (name == "question") {
        Question(event);
    } else if (name == "result") {
        m_console.EndLive();
    } else if (m_quiet) {
        // The order of the branches matters: what is handled above still gets through when quiet,
        // while status, step and progress stop here.
        return;
    } else if (name == "status") {
        Status(Field(event, "text"));
    } else if (name == "step") {
        Step(Field(event, "text"));
    } else if (name == "progress") {
        Progress(event);
    }
}

void TerminalView::Status(const std::string& text)
{
    if (text.empty() || text == m_status)
        return;
    m_status = text;
    // After a step the status gets a line of its own, so the step's last state stays readable;
    // after another status it is redrawn in place.
    if (m_console.HasLiveLine())
        m_console.Live(TerminalText(text), m_live == Live::Step);
    else
        m_console.Line(Console::Stream::Err, TerminalText(text));
    m_live = Live::Status;
}

void TerminalView::Step(const std::string& text)
{
    if (text == m_step)
        return;
    m_step = text;
    // Each new step counts from 0 again. An empty step text resets this too but shows nothing, and
    // a repeated text returned above, keeping its percentage.
    m_shownPercent = 0;
    if (text.empty())
        return;
    if (m_console.HasLiveLine())
        m_console.Live(TerminalText(text), true);
    else
        m_console.Line(Console::Stream::Err, TerminalText(text));
    m_live = Live::Step;
}

void TerminalView::Progress(const JsonObject& event)
{
    const int percent = event.value("percent", 0);
    // After 40 has been shown, another 40 or a 0 is dropped and 41 passes. A step's initial 0 is
    // never shown.
    if (percent <= m_shownPercent)
        return;
    m_shownPercent = percent;
    const std::string amount = Format("%3d%%", percent);
    if (m_console.HasLiveLine()) {
        const std::string step = m_step.empty() ? std::string() : " " + TerminalText(m_step);
        m_console.Live(Bar(percent) + amount + step + BytesText(event), m_live == Live::Status);
    } else {
        m_console.Line(Console::Stream::Err, amount + BytesText(event));
    }
    m_live = Live::Step;
}

void TerminalView::Question(const JsonObject& event)
{
    if (event.value("asked", false))
        return;  // the person saw it when answering
    const std::string prompt = QuestionPrompt(event);
    m_console.Line(Console::Stream::Err, prompt + " -> " + (event.value("answer", false) ? "OK" : "Cancel"));
}

std::string TerminalView::QuestionPrompt(const JsonObject& question)
{
    std::string prompt;
    const std::string installed = Field(question, "installed_version");
    const std::string offered = Field(question, "new_version");
    // With one version known the other reads "unknown"; with neither the line is left out.
    if (!installed.empty() || !offered.empty())
        prompt = "Installed firmware: " + (installed.empty() ? std::string("unknown") : TerminalText(installed)) +
                 ", new: " + (offered.empty() ? std::string("unknown") : TerminalText(offered)) + "\n";
    return prompt + std::string(kQuestionCaption) + " " + Field(question, "text");
}
