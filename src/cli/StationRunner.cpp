/*
 * Starts the production line, or its report, from the options of the command line. RunStation
 * turns them into a LineRequest and hands it to RunLine. The one console takes part twice:
 * directly, for what happens to the units, and behind ConsoleLineEvents, for what concerns the
 * line as a whole. That adapter translates, since the line speaks of outcomes and the console of
 * exit statuses.
 */
#include "cli/StationRunner.h"

#include "cli/CliRecording.h"
#include "cli/CommandRequest.h"
#include "cli/ExitCode.h"
#include "cli/StationConsole.h"
#include "cli/StationReport.h"
#include "session/InterruptPolicy.h"
#include "station/LineRun.h"

#include <sys/ioctl.h>
#include <unistd.h>

namespace {

StationConsole::Style ConsoleStyle(const CliOptions& options)
{
    StationConsole::Style style;
    style.json = options.json;
    style.quiet = options.quiet;
    // Standard error is the stream tested, as the live lines go there: with standard output sent
    // to a file they still appear.
    style.liveLines = !options.json && ::isatty(STDERR_FILENO);
    winsize size{};
    // When the size cannot be read or is given as 0 columns, the default width of 80 stays.
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        style.width = size.ws_col;
    return style;
}

// The line's own events, shown by the console with the exit statuses of ovov.
class ConsoleLineEvents final : public LineEvents {
public:
    explicit ConsoleLineEvents(StationConsole& console) : m_console(console) {}

    void Waiting(const LinePlace& place) override
    {
        m_console.Waiting({place.stateFile, place.database, place.batch, place.log, place.nextSerial});
    }
    void Stopping(std::size_t running) override { m_console.Stopping(running); }
    void Tick() override { m_console.Tick(); }
    void Warn(std::string_view text) override { m_console.Warn(text); }
    void Fail(std::string_view text, Outcome outcome) override { m_console.Fail(text, ExitCodeFor(outcome)); }
    void Finish(Outcome outcome) override { m_console.Finish(outcome == Outcome::Done, ExitCodeFor(outcome)); }
    [[noreturn]] void EndNow(std::string_view lastLine) override
    {
        // EndNow must not return, and holds to that because FinishAndExit ends the process.
        m_console.FinishAndExit(kExitInterrupted, lastLine);
    }

private:
    // Not owned: RunStation declares the console before the events, so it is destroyed after them.
    StationConsole& m_console;
};

LineRequest LineRequestOf(const CliOptions& options, bool virtualTime)
{
    LineRequest request;
    request.setup.upgrade = UpgradeRequestOf(options);
    request.setup.assumeYes = options.yes;
    request.setup.maxUnits = options.station.maxUnits;
    request.setup.exitCodeFor = ExitCodeFor;
    request.setup.recordDir = options.station.recordDir;
    request.setup.recordAll = options.station.recordAll;
    request.setup.program = kOvovVersion;
    request.serial = options.serial;
    request.serialOffset = options.serialOffset;
    request.serialOffsetGiven = options.station.serialOffsetGiven;
    request.serialRewind = options.station.serialRewind;
    request.statePath = options.station.statePath;
    request.logPath = options.station.logPath;
    request.dbUrl = options.station.dbUrl;
    // Without --batch the station works on "default"; the report gets the empty optional instead,
    // which there means every batch.
    request.batch = options.station.batch.value_or(kDefaultBatch);
    request.simulate = options.simulate;
    request.simulatedUnits = options.station.simulatedUnits;
    request.virtualTime = virtualTime;
    request.trace = options.trace;
    return request;
}

}  // namespace

int RunStation(const CliOptions& options, bool virtualTime)
{
    // Decided before a console exists, as the report writes its own output.
    if (options.station.report)
        return RunStationReport(options);
    StationConsole console(ConsoleStyle(options));
    ConsoleLineEvents events(console);
    return ExitCodeFor(RunLine(LineRequestOf(options, virtualTime), console, events));
}
