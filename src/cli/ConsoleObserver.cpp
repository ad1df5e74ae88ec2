/*
 * Turns what a running operation reports into events on one EventSink and puts its questions to
 * the console. The last step text is kept so that progress events can name it, and the last
 * message so that the run's closing line can repeat it. One mutex guards this state and stays held
 * while an event goes out, so events from several threads come out in the order of the state they
 * describe. The private helpers count on their caller holding it. The result event comes last,
 * through Finish or FinishAndExit.
 */
#include "cli/ConsoleObserver.h"

#include "cli/EventControls.h"
#include "cli/TerminalView.h"
#include "session/TargetSession.h"

#include <cstdlib>
#include <filesystem>

namespace {


// The version an image offers, as the identity record would name it: its file name without ".bin".
std::string OfferedVersion(const std::string& fileName)
{
    // stem() drops only the last extension: "fw-2.1.bin" gives "fw-2.1", but a bare "fw-2.1" gives
    // "fw-2". An empty name gives an empty version.
    return std::filesystem::path(fileName).stem().string();
}

}  // namespace

std::string TrimmedText(std::string_view text)
{
    constexpr std::string_view kBlanks = " \t\r\n";
    const auto first = text.find_first_not_of(kBlanks);
    // A text of nothing but blanks ends here, since substr would throw on a start of npos.
    if (first == std::string_view::npos)
        return {};
    // For " Erasing\r\n", first is 1 and the last non-blank is 7, so 7 characters are kept.
    return std::string(text.substr(first, text.find_last_not_of(kBlanks) - first + 1));
}

ConsoleObserver::ConsoleObserver(EventSink& events, Console& console, bool assumeYes)
    : m_events(events), m_console(console), m_assumeYes(assumeYes)
{
}

void ConsoleObserver::AttachSession(TargetSession* session)
{
    // The session is borrowed, not owned, and must stay alive while questions can come. With none
    // attached, a question carries no installed version.
    std::lock_guard lock(m_lock);
    m_session = session;
}

void ConsoleObserver::SetOfferedImage(std::string fileName)
{
    std::lock_guard lock(m_lock);
    m_offered = std::move(fileName);
}

void ConsoleObserver::Text(const char* event, int control, std::string_view text, std::string* shown)
{
    if (shown) {
        // The raw texts are compared, before trimming, so a change in padding alone still makes an
        // event. The stored text starts out empty, so a first empty text makes none.
        if (*shown == text)
            return;
        *shown = std::string(text);
    }
    m_events.Emit({{"event", event}, {"control", control}, {"text", TrimmedText(text)}});
}

void ConsoleObserver::Step(std::string_view text)
{
    std::lock_guard lock(m_lock);
    Text("step", event_control::kStep, text, &m_step);
}

void ConsoleObserver::Status(std::string_view text)
{
    std::lock_guard lock(m_lock);
    Text("status", event_control::kStatus, text, &m_status);
}

void ConsoleObserver::Fact(OperationFact fact, std::string_view text)
{
    std::lock_guard lock(m_lock);
    switch (fact) {
    // Facts pass no stored text, so the same fact told twice makes two events.
    case OperationFact::Chip: return Text("chip", event_control::kChip, text, nullptr);
    case OperationFact::Installed: return Text("installed", event_control::kInstalled, text, nullptr);
    case OperationFact::IdentityHex: return Text("identity", event_control::kIdentity, text, nullptr);
    case OperationFact::NextSerialNumber: return;  // the result tells it
    }
}

void ConsoleObserver::Progress(int percent)
{
    std::lock_guard lock(m_lock);
    m_events.Emit({{"event", "progress"},
                   {"percent", percent},
                   {"step", TrimmedText(m_step)},
                   {"control", event_control::kProgress}});
}

void ConsoleObserver::ProgressBytes(int percent, std::int64_t done, std::int64_t total)
{
    std::lock_guard lock(m_lock);
    m_events.Emit({{"event", "progress"},
                   {"percent", percent},
                   {"step", TrimmedText(m_step)},
                   {"control", event_control::kProgress},
                   {"bytes_done", done},
                   {"bytes_total", total}});
}

void ConsoleObserver::Message(std::string_view text)
{
    std::lock_guard lock(m_lock);
    m_lastMessage = std::string(text);
    m_events.Emit({{"event", "message"}, {"text", TrimmedText(text)}});
}

bool ConsoleObserver::Ask(std::string_view text)
{
    std::lock_guard lock(m_lock);
    // The answer starts as m_assumeYes: without --yes it is false, and it stays false when the
    // console returns no answer.
    JsonObject question{{"event", "question"}, {"text", TrimmedText(text)}, {"answer", m_assumeYes}};
    if (const std::string installed = InstalledVersion(); !installed.empty())
        question["installed_version"] = installed;
    if (const std::string offered = OfferedVersion(m_offered); !offered.empty())
        question["new_version"] = offered;
    bool asked = false;
    if (!m_assumeYes) {
        if (const std::optional<bool> answer =
                m_console.Ask(TerminalView::QuestionPrompt(question) + "\nContinue? [y/N] ")) {
            question["answer"] = *answer;
            asked = true;
        }
    }
    // Tells a reader of the events whether someone really answered or the answer was the preset
    // one.
    question["asked"] = asked;
    m_events.Emit(question);
    return question["answer"].get<bool>();
}

// The name the record held when the operation read it, which is what the question is about.
std::string ConsoleObserver::InstalledVersion() const
{
    return m_session ? m_session->m_report.Get().installedBefore : std::string();
}

void ConsoleObserver::Warning(std::string_view title, std::string_view text)
{
    std::lock_guard lock(m_lock);
    m_events.Emit({{"event", "warning"}, {"title", TrimmedText(title)}, {"text", TrimmedText(text)}});
}

void ConsoleObserver::Emit(const JsonObject& event)
{
    std::lock_guard lock(m_lock);
    m_events.Emit(event);
}

void ConsoleObserver::Warn(std::string_view text)
{
    std::lock_guard lock(m_lock);
    m_events.Emit({{"event", "warning"}, {"text", TrimmedText(text)}});
}

void ConsoleObserver::Finish(const JsonObject& result)
{
    // Emit takes the lock. Locking here as well would lock a non-recursive mutex twice in one
    // thread.
    Emit(result);
}

std::string ConsoleObserver::LastMessage() const
{
    std::lock_guard lock(m_lock);
    return m_lastMessage;
}

void ConsoleObserver::FinishAndExit(const JsonObject& result, std::string_view lastLine)
{
    std::lock_guard lock(m_lock);  // held to the end: the worker shows nothing more
    // Goes straight to the sink, because Emit would wait for the lock already held here.
    m_events.Emit(result);
    m_console.Line(Console::Stream::Err, lastLine);
    // _Exit need not flush stdio buffers, so buffered output could be lost without this.
    std::fflush(nullptr);
    // No destructors or exit handlers run. A result without an "exit" member ends with status 1.
    std::_Exit(result.value("exit", 1));
}
