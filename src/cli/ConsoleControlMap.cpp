/*
 * Stands in for the dialog on a console: control texts, check marks and states are kept in maps by
 * control number, and what a user would have seen goes out as events. m_lock guards this state and
 * is held while an event is emitted, so events leave in the order of the changes. Progress events
 * carry the step text that SetText last stored. Questions go through the Console, and the attached
 * session supplies the installed version and the serial fields.
 */
#include "ConsoleControlMap.h"

#include "ControlIds.h"
#include "TargetSession.h"
#include "TerminalView.h"

#include <cstdlib>
#include <filesystem>

namespace {

const char* EventName(int control)
{
    switch (control) {
    case ctl::kStatus: return "status";
    case ctl::kProgressText: return "step";
    case ctl::kChipIdentity: return "chip";
    case ctl::kInstalledVersion: return "installed";
    case ctl::kIdHex: return "identity";
    default: return "text";
    }
}

// Texts that are shown, not kept: the same one again changes nothing on screen.
bool IsShownText(int control)
{
    return control == ctl::kStatus || control == ctl::kProgressText;
}

// The version an image offers, as the identity record would name it: its file name without ".bin".
std::string OfferedVersion(const std::string& fileName)
{
    // stem drops whatever extension comes last. An empty name stays empty, which AskOkCancel takes
    // as no version offered.
    return std::filesystem::path(fileName).stem().string();
}

}  // namespace

std::string TrimmedText(std::string_view text)
{
    constexpr std::string_view kBlanks = " \t\r\n";
    const auto first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos)
        return {};
    // For " ab" and a line feed the first kept position is 1 and the last 2, so 2 - 1 + 1 = 2
    // characters remain.
    return std::string(text.substr(first, text.find_last_not_of(kBlanks) - first + 1));
}

ConsoleControlMap::ConsoleControlMap(EventSink& events, Console& console, bool assumeYes)
    : m_events(events), m_console(console), m_assumeYes(assumeYes)
{
}

void ConsoleControlMap::AttachSession(TargetSession* session)
{
    std::lock_guard lock(m_lock);
    // The session is not owned. Null is allowed: InstalledVersion then gives an empty text and
    // UpdateData does nothing.
    m_session = session;
}

std::string ConsoleControlMap::Text(int control)
{
    std::lock_guard lock(m_lock);
    const auto found = m_texts.find(control);
    return found == m_texts.end() ? std::string() : found->second;
}

void ConsoleControlMap::SetText(int control, std::string_view text)
{
    std::lock_guard lock(m_lock);
    // Creates an empty entry for a control not seen before, so a first empty status or step text
    // counts as unchanged and emits nothing.
    std::string& stored = m_texts[control];
    if (IsShownText(control) && stored == text)
        return;
    stored = std::string(text);
    const std::string trimmed = TrimmedText(text);
    if (control == ctl::kProgressText)
        m_step = trimmed;
    m_events.Emit({{"event", EventName(control)}, {"control", control}, {"text", trimmed}});
}

bool ConsoleControlMap::IsChecked(int control)
{
    std::lock_guard lock(m_lock);
    const auto found = m_checked.find(control);
    // A control that was never set counts as unchecked.
    return found != m_checked.end() && found->second;
}

void ConsoleControlMap::SetChecked(int control, bool checked)
{
    std::lock_guard lock(m_lock);
    m_checked[control] = checked;
}

bool ConsoleControlMap::IsEnabled(int control)
{
    std::lock_guard lock(m_lock);
    const auto found = m_enabled.find(control);
    // The other way round from IsChecked: a control nobody touched is enabled.
    return found == m_enabled.end() || found->second;
}

void ConsoleControlMap::Enable(int control, bool enable)
{
    std::lock_guard lock(m_lock);
    m_enabled[control] = enable;
}

void ConsoleControlMap::Show(int, bool) {}

void ConsoleControlMap::SetProgress(int percent)
{
    std::lock_guard lock(m_lock);
    m_events.Emit({{"event", "progress"}, {"percent", percent}, {"step", m_step}, {"control", ctl::kProgress}});
}

void ConsoleControlMap::SetProgressBytes(int percent, std::int64_t done, std::int64_t total)
{
    std::lock_guard lock(m_lock);
    m_events.Emit({{"event", "progress"},
                   {"percent", percent},
                   {"step", m_step},
                   {"control", ctl::kProgress},
                   {"bytes_done", done},
                   {"bytes_total", total}});
}

int ConsoleControlMap::ModeSelection()
{
    std::lock_guard lock(m_lock);
    return m_mode;
}

void ConsoleControlMap::SelectMode(int index)
{
    std::lock_guard lock(m_lock);
    m_mode = index;
}

void ConsoleControlMap::MessageBox(std::string_view text)
{
    std::lock_guard lock(m_lock);
    // Kept as given, while the event gets the trimmed text.
    m_lastMessage = std::string(text);
    m_events.Emit({{"event", "message"}, {"text", TrimmedText(text)}});
}

bool ConsoleControlMap::AskOkCancel(std::string_view text)
{
    // Held through the question, so events from other threads wait until it is answered.
    std::lock_guard lock(m_lock);
    // The answer starts as m_assumeYes and changes only if someone replies. Without a terminal to
    // ask, Ask returns nothing and the answer stays no, with "asked" false.
    JsonObject question{{"event", "question"}, {"text", TrimmedText(text)}, {"answer", m_assumeYes}};
    if (const std::string installed = InstalledVersion(); !installed.empty())
        question["installed_version"] = installed;
    // m_texts is read directly because Text would take m_lock a second time.
    if (const std::string offered = OfferedVersion(m_texts[ctl::kCodeFileName]); !offered.empty())
        question["new_version"] = offered;
    bool asked = false;
    if (!m_assumeYes) {
        if (const std::optional<bool> answer = m_console.Ask(TerminalView::QuestionPrompt(question) + "\nContinue? [y/N] ")) {
            question["answer"] = *answer;
            asked = true;
        }
    }
    question["asked"] = asked;
    // Emitted after the reply, so a single event holds both the question and its answer.
    m_events.Emit(question);
    return question["answer"].get<bool>();
}

// The name the record held when the operation read it, which is what the question is about.
std::string ConsoleControlMap::InstalledVersion() const
{
    // Takes no lock itself; AskOkCancel calls it with m_lock held.
    return m_session ? m_session->m_report.Get().installedBefore : std::string();
}

void ConsoleControlMap::ShowWarning(std::string_view title, std::string_view text)
{
    std::lock_guard lock(m_lock);
    m_events.Emit({{"event", "warning"}, {"title", TrimmedText(title)}, {"text", TrimmedText(text)}});
}

void ConsoleControlMap::UpdateData(bool save)
{
    std::lock_guard lock(m_lock);
    if (!m_session)
        return;
    // Saving copies the two fields from the controls to the session, otherwise from the session to
    // the controls. The maps are written directly, so no text event goes out.
    if (save) {
        m_session->m_strNumber = m_texts[ctl::kNumber];
        m_session->m_strOffset = m_texts[ctl::kOffset];
    } else {
        m_texts[ctl::kNumber] = m_session->m_strNumber;
        m_texts[ctl::kOffset] = m_session->m_strOffset;
    }
}

void ConsoleControlMap::StartVersionTimer()
{
    std::lock_guard lock(m_lock);
    // No timer runs here; the request is only noted, for VersionTimerStarted to report.
    m_versionTimer = true;
}

bool ConsoleControlMap::VersionTimerStarted() const
{
    std::lock_guard lock(m_lock);
    return m_versionTimer;
}

void ConsoleControlMap::Emit(const JsonObject& event)
{
    std::lock_guard lock(m_lock);
    m_events.Emit(event);
}

void ConsoleControlMap::Warn(std::string_view text)
{
    std::lock_guard lock(m_lock);
    m_events.Emit({{"event", "warning"}, {"text", TrimmedText(text)}});
}

void ConsoleControlMap::Finish(const JsonObject& result)
{
    // Must not lock here, because Emit takes m_lock itself.
    Emit(result);
}

std::string ConsoleControlMap::LastMessage() const
{
    std::lock_guard lock(m_lock);
    return m_lastMessage;
}

void ConsoleControlMap::FinishAndExit(const JsonObject& result, std::string_view lastLine)
{
    std::lock_guard lock(m_lock);  // held to the end: the worker shows nothing more
    m_events.Emit(result);
    m_console.Line(Console::Stream::Err, lastLine);
    // _Exit runs no destructors or exit handlers and need not flush open streams, so everything is
    // flushed first. That way the process ends without waiting for the worker. A result without
    // "exit" gives status 1.
    std::fflush(nullptr);
    std::_Exit(result.value("exit", 1));
}
