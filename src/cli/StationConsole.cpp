/*
 * Reports the events of a programming station, either as JSON objects, one per line, on one
 * stream, or as text for people on the other, optionally with a live block that is redrawn in
 * place. Each reporting method takes m_lock before it touches the shared list of active units, the
 * tally or a stream, so units on different threads cannot mix their output. The private helpers
 * take no lock and rely on the caller holding it. Permanent text goes through Line, which lifts
 * the live block away and draws it again beneath.
 */
#include "cli/StationConsole.h"

#include "cli/EventControls.h"
#include "cli/JsonText.h"
#include "cli/TerminalText.h"
#include "session/Format.h"

#include <algorithm>
#include <cstdlib>

namespace {

constexpr int kBarWidth = 20;

// A JSON string literal, quotes included, through the project's JSON writer.
std::string JsonString(std::string_view text)
{
    return JsonLine(JsonObject(std::string(text)));
}

// Opens a JSON object and leaves it open: the caller appends its fields and the closing brace. An
// empty port, used for events of the station as a whole, gives a null unit.
std::string Unit(const std::string& port)
{
    return "{\"unit\":" + (port.empty() ? std::string("null") : JsonString(port));
}

std::string JsonList(const std::vector<std::string>& texts)
{
    std::string list;
    // JsonString always adds quotes, so the list is empty only before the first element, even if a
    // text is empty.
    for (const std::string& text : texts)
        list += (list.empty() ? "" : ",") + JsonString(text);
    return "[" + list + "]";
}

// How a unit ended, in one line: "done: TX_Zarn_Can_V1000 -> TX_Zarn_Can_V1010, serial 100 in 15.1 s"
// or "failed (exit 1): Chip ID Erase FAILED; serial 101 taken".
std::string EndText(const UnitRecord& record)
{
    const std::string serial = record.serial ? ", serial " + *record.serial : std::string();
    const std::string seconds = record.seconds ? Format(" in %.1f s", *record.seconds) : std::string();
    if (record.outcome == "done") {
        const std::string before = record.installedBefore.empty() ? "?" : TerminalText(record.installedBefore);
        return "done: " + before + " -> " + TerminalText(record.installedAfter) + serial +
               (record.warnings.empty() ? "" : ", with warnings") + seconds;
    }
    // The last message is taken as the cause, being the closest to the end; a warning serves only
    // when there were no messages.
    std::string why = !record.messages.empty()   ? record.messages.back()
                      : !record.warnings.empty() ? record.warnings.back()
                                                 : std::string();
    // Keeps the report on one line when the message has several.
    std::replace(why.begin(), why.end(), '\n', ' ');
    return record.outcome + " (exit " + std::to_string(record.exitCode) + ")" +
           (why.empty() ? "" : ": " + TerminalText(why)) +
           (record.serial ? "; serial " + *record.serial + " taken" : "") + seconds;
}

}  // namespace

// Keeps what follows the last slash: "usb/1-4" becomes "1-4", and a port without a slash stays
// whole.
std::string ShortPort(const std::string& port)
{
    const std::size_t slash = port.rfind('/');
    return slash == std::string::npos ? port : port.substr(slash + 1);
}

StationConsole::StationConsole(Style style, std::FILE* out, std::FILE* err) : m_style(style), m_out(out), m_err(err) {}

void StationConsole::UnitStarted(const std::string& port)
{
    std::lock_guard lock(m_lock);
    // Added before any output, so that the redraw already shows the unit. In the text styles,
    // steps and progress for a port that is not in this list are dropped.
    m_active.push_back(Active{port, "started", 0});
    if (m_style.json)
        return Emit(Unit(port) + ",\"event\":\"unit\",\"state\":\"started\"}");
    if (m_style.liveLines)
        return Redraw();
    if (!m_style.quiet)
        Said(port, "started");
}

namespace {

// The control number a text event names (EventControls.h).
int EventControl(StationObserver::Text kind)
{
    // There is no default case, so a compiler can point out an enumerator that is added later.
    switch (kind) {
    case StationObserver::Text::Status: return event_control::kStatus;
    case StationObserver::Text::Step: return event_control::kStep;
    case StationObserver::Text::Chip: return event_control::kChip;
    case StationObserver::Text::Installed: return event_control::kInstalled;
    case StationObserver::Text::IdentityHex: return event_control::kIdentity;
    case StationObserver::Text::NextSerialNumber: break;
    }
    return event_control::kNextSerialNumber;
}

}  // namespace

// JSON gets every text, while people see only status and step texts, and only when they change.
// The latest one is kept as the unit's step, which its live line shows.
void StationConsole::UnitText(const std::string& port, Text kind, std::string_view text)
{
    std::lock_guard lock(m_lock);
    if (m_style.json)
        return Emit(Unit(port) + ",\"event\":\"text\",\"control\":" + std::to_string(EventControl(kind)) +
                    ",\"text\":" + JsonString(text) + "}");
    Active* active = Find(port);
    if ((kind != Text::Status && kind != Text::Step) || text.empty() || !active || active->step == text)
        return;
    active->step = std::string(text);
    if (m_style.liveLines)
        Redraw();
    else if (!m_style.quiet)
        Said(port, active->step);
}

void StationConsole::UnitProgress(const std::string& port, int percent)
{
    std::lock_guard lock(m_lock);
    if (m_style.json)
        return Emit(Unit(port) + ",\"event\":\"progress\",\"percent\":" + std::to_string(percent) + "}");
    Active* active = Find(port);
    // Repeats of the same percentage are skipped to spare the terminal a redraw.
    if (!active || active->percent == percent)
        return;
    active->percent = percent;
    if (m_style.liveLines)
        Redraw();  // plain lines leave the percentages out: with several units they would drown the rest
}

// Messages are printed even in the quiet style, unlike steps and serial numbers.
void StationConsole::UnitMessage(const std::string& port, std::string_view text)
{
    std::lock_guard lock(m_lock);
    if (m_style.json)
        return Emit(Unit(port) + ",\"event\":\"message\",\"text\":" + JsonString(text) + "}");
    Said(port, std::string(text));
}

void StationConsole::UnitQuestion(const std::string& port, std::string_view text, bool answer)
{
    std::lock_guard lock(m_lock);
    if (m_style.json)
        return Emit(Unit(port) + ",\"event\":\"question\",\"text\":" + JsonString(text) +
                    ",\"answer\":" + (answer ? "true" : "false") + "}");
    Said(port, std::string(kQuestionCaption) + " " + std::string(text) + " -> " + (answer ? "OK" : "Cancel"));
}

void StationConsole::UnitWarning(const std::string& port, std::string_view title, std::string_view text)
{
    std::lock_guard lock(m_lock);
    if (m_style.json)
        return Emit(Unit(port) + ",\"event\":\"warning\",\"title\":" + JsonString(title) +
                    ",\"text\":" + JsonString(text) + "}");
    Said(port, std::string(title) + ": " + std::string(text));
}

void StationConsole::UnitSerial(const std::string& port, const std::string& serial)
{
    std::lock_guard lock(m_lock);
    if (m_style.json)
        return Emit(Unit(port) + ",\"event\":\"serial\",\"serial\":" + JsonString(serial) + "}");
    if (!m_style.quiet)
        Said(port, "serial number " + serial);
}

// The unit leaves the active list and enters the tally before anything is printed, so the summary
// already counts it. Any outcome other than "done" counts as failed. The `logged` flag appears
// only in JSON.
void StationConsole::UnitEnded(const UnitRecord& record, bool logged)
{
    std::lock_guard lock(m_lock);
    std::erase_if(m_active, [&record](const Active& active) { return active.port == record.port; });
    ++(record.outcome == "done" ? m_tally.done : m_tally.failed);
    if (m_style.json)
        return Emit(Unit(record.port) +
                    ",\"event\":\"unit\",\"state\":\"ended\",\"ok\":" + (record.outcome == "done" ? "true" : "false") +
                    ",\"outcome\":" + JsonString(record.outcome) + ",\"exit\":" + std::to_string(record.exitCode) +
                    ",\"serial\":" + (record.serial ? JsonString(*record.serial) : "null") +
                    ",\"warnings\":" + JsonList(record.warnings) + ",\"logged\":" + (logged ? "true" : "false") + "}");
    Said(record.port, EndText(record));
    // With live lines the summary is part of the redrawn block, so it is printed here only without
    // them.
    if (!m_style.liveLines)
        Line(SummaryText());
}

// In the JSON style this goes to both streams, so a person watching the text sees it too.
void StationConsole::Notice(std::string_view text)
{
    std::lock_guard lock(m_lock);
    if (m_style.json)
        Emit(Unit({}) + ",\"event\":\"notice\",\"text\":" + JsonString(text) + "}");
    Line(std::string(text));
}

// A postponed unit leaves the active list without touching the tally, so it counts neither as done
// nor as failed.
void StationConsole::UnitPostponed(const std::string& port, std::string_view why)
{
    std::lock_guard lock(m_lock);
    std::erase_if(m_active, [&port](const Active& active) { return active.port == port; });
    if (m_style.json)
        return Emit(Unit(port) + ",\"event\":\"unit\",\"state\":\"postponed\",\"why\":" + JsonString(why) + "}");
    Said(port, "waits: " + std::string(why));
}

void StationConsole::LedgerReachable(bool reachable)
{
    std::lock_guard lock(m_lock);
    // Kept for SummaryText, which repeats the state until the next call changes it.
    m_unreachable = !reachable;
    if (m_style.json)
        return Emit(Unit({}) + ",\"event\":\"database\",\"reachable\":" + (reachable ? "true" : "false") + "}");
    Line(reachable ? "The database is reachable again: units are taken."
                   : "database unreachable: no new units until it is back.");
}

// A retry leaves m_unreachable as it is and reports the database as reachable, since the station
// goes on.
void StationConsole::LedgerRetrying(std::string_view why)
{
    std::lock_guard lock(m_lock);
    if (m_style.json)
        return Emit(Unit({}) +
                    ",\"event\":\"database\",\"reachable\":true,\"retrying\":true,\"why\":" + JsonString(why) + "}");
    Line("database: " + TerminalText(std::string(why)) + "; retrying, the station goes on.");
}

void StationConsole::Waiting(const Place& place)
{
    std::lock_guard lock(m_lock);
    if (m_style.json) {
        // An empty database name means a station that works from a state file; otherwise the
        // database and its batch are named instead.
        const std::string where = place.database.empty() ? ",\"state_file\":" + JsonString(place.stateFile)
                                                         : ",\"database\":" + JsonString(place.database) +
                                                               ",\"batch\":" + JsonString(place.batch);
        return Emit(Unit({}) + ",\"event\":\"station\",\"state\":\"waiting\"" + where +
                    ",\"log\":" + JsonString(place.log) +
                    ",\"next_serial\":" + (place.nextSerial ? JsonString(*place.nextSerial) : "null") + "}");
    }
    if (m_style.quiet)
        return;
    const std::string batch = place.database.empty()
                                  ? std::string()
                                  : " of batch " + TerminalText(place.batch) + " in " + TerminalText(place.database);
    Line("Waiting for transmitters" + (place.nextSerial ? ", next serial number " + *place.nextSerial : std::string()) +
         batch + "; log " + TerminalText(place.log) + ". Ctrl-C takes no new units.");
}

void StationConsole::Stopping(std::size_t running)
{
    std::lock_guard lock(m_lock);
    if (m_style.json)
        Emit(Unit({}) + ",\"event\":\"station\",\"state\":\"stopping\",\"running\":" + std::to_string(running) + "}");
    Line(running == 0 ? std::string("Stopping.")
                      : "Stopping: no new units; " + std::to_string(running) + " running unit" +
                            (running == 1 ? "" : "s") + " finish first.");
}

// The units/h figure changes with time even when no event arrives, so the live block needs a
// redraw of its own.
void StationConsole::Tick()
{
    std::lock_guard lock(m_lock);
    if (m_style.liveLines && !m_style.json)
        Redraw();
}

void StationConsole::Warn(std::string_view text)
{
    std::lock_guard lock(m_lock);
    if (m_style.json)
        Emit(Unit({}) + ",\"event\":\"warning\",\"text\":" + JsonString(text) + "}");
    Line(std::string(text));
}

// The text comes before the result event, whose totals are fixed at 0 and not read from m_tally.
void StationConsole::Fail(std::string_view text, int exitCode)
{
    std::lock_guard lock(m_lock);
    Line("ovov: " + std::string(text));
    if (m_style.json)
        Emit(Unit({}) + ",\"event\":\"result\",\"ok\":false,\"exit\":" + std::to_string(exitCode) +
             ",\"done\":0,\"failed\":0}");
}

void StationConsole::Finish(bool ok, int exitCode)
{
    std::lock_guard lock(m_lock);
    // Cleared without going through Line, which would draw the live block again below the final
    // summary.
    ClearLive();
    if (m_style.json)
        return Emit(Unit({}) + ",\"event\":\"result\",\"ok\":" + (ok ? "true" : "false") +
                    ",\"exit\":" + std::to_string(exitCode) + ",\"done\":" + std::to_string(m_tally.done) +
                    ",\"failed\":" + std::to_string(m_tally.failed) + "}");
    std::fprintf(m_err, "%s\n", SummaryText().c_str());
    std::fflush(m_err);
}

// Ends the process without running destructors or atexit handlers, so threads still at work are
// not waited for.
void StationConsole::FinishAndExit(int exitCode, std::string_view lastLine)
{
    std::lock_guard lock(m_lock);  // held to the end: no unit prints anything more
    ClearLive();
    if (m_style.json)
        Emit(Unit({}) + ",\"event\":\"result\",\"ok\":false,\"exit\":" + std::to_string(exitCode) +
             ",\"done\":" + std::to_string(m_tally.done) + ",\"failed\":" + std::to_string(m_tally.failed) + "}");
    std::fprintf(m_err, "%.*s\n", static_cast<int>(lastLine.size()), lastLine.data());
    // std::_Exit need not flush open streams, so all of them are flushed first.
    std::fflush(nullptr);
    std::_Exit(exitCode);
}

// The pointer holds only while the lock is held and no unit is added or removed; it is null when
// the port is not active.
StationConsole::Active* StationConsole::Find(const std::string& port)
{
    const auto found =
        std::find_if(m_active.begin(), m_active.end(), [&port](const Active& a) { return a.port == port; });
    return found == m_active.end() ? nullptr : &*found;
}

void StationConsole::Said(const std::string& port, const std::string& line)
{
    Line(ShortPort(port) + ": " + line);
}

// The order matters: the live block is removed, the line is printed where it stood, and the block
// is drawn again below, so permanent lines scroll up above it.
void StationConsole::Line(const std::string& line)
{
    ClearLive();
    std::fprintf(m_err, "%s\n", line.c_str());
    if (m_style.liveLines)
        Redraw();
    std::fflush(m_err);
}

void StationConsole::Redraw()
{
    ClearLive();
    std::vector<std::string> lines;
    for (const Active& active : m_active)
        lines.push_back(ActiveText(active));
    // The summary closes the block, so there is a live line even when no unit is active.
    lines.push_back(SummaryText());
    // With a width of 80, a line of 80 bytes or more is cut to 79. A width of 0 or 1 turns the
    // cutting off.
    for (std::string& line : lines) {
        // A line that wrapped would move the cursor further than the next redraw goes back.
        if (m_style.width > 1 && line.size() >= static_cast<std::size_t>(m_style.width))
            line.resize(static_cast<std::size_t>(m_style.width - 1));
        std::fprintf(m_err, "%s\n", line.c_str());
    }
    // ClearLive goes up by exactly this many rows, so it has to equal the number of lines printed.
    m_liveLines = static_cast<int>(lines.size());
    std::fflush(m_err);
}

void StationConsole::ClearLive()
{
    // With 3 live lines this moves the cursor up 3 rows, returns it to the first column and erases
    // to the end of the screen. Zero is left out because terminals commonly take a count of 0 as
    // 1.
    if (m_liveLines > 0)
        std::fprintf(m_err, "\033[%dA\r\033[J", m_liveLines);
    m_liveLines = 0;
}

std::string StationConsole::SummaryText() const
{
    // 30 units done in 1800 s, or 0.5 hours, give 60 units/h; the check below keeps a zero time
    // out of the division.
    const double hours = std::chrono::duration<double>(std::chrono::steady_clock::now() - m_started).count() / 3600.0;
    const double perHour = hours > 0.0 ? m_tally.done / hours : 0.0;
    return Format("done %d, failed %d, running %zu, %.0f units/h%s", m_tally.done, m_tally.failed, m_active.size(),
                  perHour, m_unreachable ? ", database unreachable" : "");
}

std::string StationConsole::ActiveText(const Active& active) const
{
    // The clamp keeps both bar lengths from going negative, which the cast to size_t would turn
    // into a huge string. 37 percent gives 37 * 20 / 100 = 7 marks and 13 blanks.
    const int percent = std::clamp(active.percent, 0, 100);
    const int filled = percent * kBarWidth / 100;
    return Format("%-8s [%s%s] %3d%% %s", ShortPort(active.port).c_str(),
                  std::string(static_cast<std::size_t>(filled), '#').c_str(),
                  std::string(static_cast<std::size_t>(kBarWidth - filled), ' ').c_str(), percent,
                  TerminalText(active.step).c_str());
}

// Flushed after each object, so a program reading from a pipe gets the event at once rather than
// when a buffer fills.
void StationConsole::Emit(const std::string& object)
{
    std::fprintf(m_out, "%s\n", object.c_str());
    std::fflush(m_out);
}
