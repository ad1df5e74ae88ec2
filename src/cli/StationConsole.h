#pragma once

#include "station/Station.h"
#include "station/StationObserver.h"

#include <chrono>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// What `ovov station` shows. On a terminal: one line per running unit (port, step, percent) and a
// summary line (units done, failed, units per hour), redrawn in place, with the lines that stay
// (a unit's end, its messages) written above them. Elsewhere: plain lines, each naming its unit.
// With --json: every event as one JSON object per line on standard output, each with "unit" (the
// port; null for what concerns the station as a whole).
class StationConsole final : public StationObserver {
public:
    struct Style {
        bool json = false;
        bool quiet = false;
        bool liveLines = false;  // standard error is a terminal
        int width = 80;  // of that terminal
    };

    // Where the station keeps its numbers and records.
    struct Place {
        std::string stateFile;  // on its own: the state file
        std::string database;  // on a line: the database (without its password) and the batch
        std::string batch;
        std::string log;
        std::optional<std::string> nextSerial;
    };

    StationConsole(Style style, std::FILE* out = stdout, std::FILE* err = stderr);

    void UnitStarted(const std::string& port) override;
    void UnitText(const std::string& port, Text kind, std::string_view text) override;
    void UnitProgress(const std::string& port, int percent) override;
    void UnitMessage(const std::string& port, std::string_view text) override;
    void UnitQuestion(const std::string& port, std::string_view text, bool answer) override;
    void UnitWarning(const std::string& port, std::string_view title, std::string_view text) override;
    void UnitSerial(const std::string& port, const std::string& serial) override;
    void UnitEnded(const UnitRecord& record, bool logged) override;
    void Notice(std::string_view text) override;
    void UnitPostponed(const std::string& port, std::string_view why) override;
    // While the database is out of reach the summary line says "database unreachable".
    void LedgerReachable(bool reachable) override;
    // A line (and a database event with "retrying") once per episode of retries.
    void LedgerRetrying(std::string_view why) override;

    // The station waits for units.
    void Waiting(const Place& place);
    // The first signal: no new units.
    void Stopping(std::size_t running);
    // Time has passed: the units per hour move on.
    void Tick();
    // A warning of the program's own: a line on standard error, and with --json a warning event.
    void Warn(std::string_view text);
    // Why the station could not start: a line on standard error, and with --json the result event.
    void Fail(std::string_view text, int exitCode);
    // The summary and, with --json, the result event.
    void Finish(bool ok, int exitCode);
    // Finish, then `lastLine` on standard error, and the process ends with `exitCode` at once.
    [[noreturn]] void FinishAndExit(int exitCode, std::string_view lastLine);

private:
    struct Active {
        std::string port;
        std::string step;
        int percent = 0;
    };

    Active* Find(const std::string& port);
    void Said(const std::string& port, const std::string& line);  // a line about a unit that stays
    void Line(const std::string& line);  // a line that stays
    void Redraw();
    void ClearLive();
    [[nodiscard]] std::string SummaryText() const;
    [[nodiscard]] std::string ActiveText(const Active& active) const;
    void Emit(const std::string& object);

    const Style m_style;
    std::FILE* m_out;
    std::FILE* m_err;
    const std::chrono::steady_clock::time_point m_started = std::chrono::steady_clock::now();

    std::mutex m_lock;
    std::vector<Active> m_active;
    StationTally m_tally;
    int m_liveLines = 0;  // how many lines the live part has on screen now
    bool m_unreachable = false;
};

// A port as the terminal shows it: its last part ("1-2").
std::string ShortPort(const std::string& port);
