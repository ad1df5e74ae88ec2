#include "StationRunner.h"

#include "CliRecording.h"
#include "DatabaseText.h"
#include "DbLedger.h"
#include "DeviceRecordFile.h"
#include "ExitCode.h"
#include "FileDigest.h"
#include "FileLedger.h"
#include "InterruptPolicy.h"
#include "InterruptSignals.h"
#include "LogindInhibitor.h"
#include "SimulatedPlatform.h"
#include "SimulatedTransmitter.h"
#include "Station.h"
#include "StationConsole.h"
#include "StationPaths.h"
#include "StationReport.h"
#include "StreamTraceSink.h"
#include "SystemErrorText.h"
#include "UdevDevicePlatform.h"
#include "UnitRecord.h"
#include "UpgradePlan.h"
#include "VirtualClock.h"
#include "CommandRequest.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <vector>

namespace {

constexpr int kLookAgainMs = 1000;  // ports are looked at again at least this often

StationConsole::Style ConsoleStyle(const CliOptions& options)
{
    StationConsole::Style style;
    style.json = options.json;
    style.quiet = options.quiet;
    style.liveLines = !options.json && ::isatty(STDERR_FILENO);
    winsize size{};
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        style.width = size.ws_col;
    return style;
}

// The devices the station watches: the system's, or a line of simulated transmitters.
class StationDevices {
public:
    StationDevices(bool simulate, bool virtualTime, std::size_t units, TraceSink& trace)
    {
        if (!simulate) {
            m_platform = std::make_unique<UdevDevicePlatform>(&trace);
            return;
        }
        SimConfig config;
        config.timing.enabled = !virtualTime;
        for (std::size_t i = 0; i < units; ++i)
            m_transmitters.push_back(std::make_shared<SimulatedTransmitter>(Time(virtualTime), config));
        auto platform = std::make_unique<SimulatedPlatform>(m_transmitters.front());
        for (std::size_t i = 1; i < m_transmitters.size(); ++i)
            platform->AddTarget(m_transmitters[i]);
        m_platform = std::move(platform);
    }
    Clock& Time(bool virtualTime) { return virtualTime ? static_cast<Clock&>(m_virtualClock) : m_steadyClock; }
    DevicePlatform& Platform() { return *m_platform; }

private:
    SteadyClock m_steadyClock;
    VirtualClock m_virtualClock;
    std::vector<std::shared_ptr<SimulatedTransmitter>> m_transmitters;
    std::unique_ptr<DevicePlatform> m_platform;
};

class StationRun {
public:
    StationRun(const CliOptions& options, bool virtualTime)
        : m_options(options),
          m_virtualTime(virtualTime),
          m_console(ConsoleStyle(options)),
          m_trace(options.trace ? static_cast<TraceSink&>(m_streamTrace) : m_noTrace),
          m_devices(options.simulate, virtualTime, options.station.simulatedUnits, m_trace)
    {
    }

    int Run()
    {
        if (const int refused = Prepare(); refused != kExitDone)
            return refused;
        // On a line's database the units' progress also goes to the line's page, when one watches.
        const std::unique_ptr<StationObserver> published = m_database ? m_database->ProgressPublisher(m_console) : nullptr;
        StationObserver& observer = published ? *published : static_cast<StationObserver&>(m_console);
        Station station(m_setup, m_devices.Platform(), m_devices.Time(m_virtualTime), m_trace, *m_ledger, observer);
        if (const std::string error = station.RecoverInterrupted(); !error.empty())
            return Refuse(error, kExitFailed);
        m_console.Waiting(Place());
        Serve(station);
        if (m_database)
            m_database->Close(m_console);
        const StationTally tally = station.Tally();
        const int status = tally.failed == 0 && !m_broken ? kExitDone : kExitFailed;
        m_console.Finish(status == kExitDone, status);
        return status;
    }

private:
    int Prepare()
    {
        // Everything the units will be given is checked before the first unit is waited for,
        // with the number given or a stand-in (the one recorded is checked once it is read).
        m_setup.upgrade = UpgradeRequestOf(m_options);
        if (const int refused = CheckRequest(m_options.serial, m_options.serialOffset); refused != kExitDone)
            return refused;
        m_setup.assumeYes = m_options.yes;
        m_setup.maxUnits = m_options.station.maxUnits;
        m_setup.recordPath = DefaultDeviceRecordPath();
        m_setup.exitCodeFor = ExitCodeFor;
        m_setup.recordDir = m_options.station.recordDir;
        m_setup.recordAll = m_options.station.recordAll;
        m_setup.program = kOvovVersion;
        if (!m_setup.recordDir.empty()) {
            std::error_code error;
            std::filesystem::create_directories(m_setup.recordDir, error);
            if (error)
                return Refuse(m_setup.recordDir + ": cannot be made (" + error.message() + ")", kExitUsage);
        }
        if (!m_options.simulate)
            m_setup.makeInhibitor = [this] { return std::make_unique<LogindInhibitor>(m_trace); };

        const std::string logPath = Or(m_options.station.logPath, DefaultStationLogPath());
        if (const int error = m_log.Open(logPath))
            return Refuse(logPath + ": cannot be opened (" + SystemErrorText(error) + ")", kExitFailed);
        return m_options.station.dbUrl.empty() ? PrepareFiles() : PrepareDatabase();
    }

    // A station on its own: the state file and the audit log.
    int PrepareFiles()
    {
        const std::string statePath = Or(m_options.station.statePath, DefaultStationStatePath());
        // A rewind's line is on disk before the counter moves.
        const auto recordRewind = [this](const SerialAllocator::Rewind& rewind) {
            return m_log.Append(SerialRewindLine(rewind.from, rewind.to, m_serials.StatePath()))
                       ? std::string()
                       : m_log.Path() + ": cannot be written";
        };
        if (const std::string error = m_serials.Open(statePath, SerialChoice(), recordRewind); !error.empty())
            return Refuse(error, m_serials.Refused() ? kExitRefused : kExitFailed);
        m_ledger = std::make_unique<FileLedger>(m_serials, m_log);
        if (m_serials.Enabled())
            if (const int refused = CheckRequest(NextSerial(), m_serials.Offset()); refused != kExitDone)
                return refused;
        return LogRewind(m_serials.Rewound(), m_serials.StatePath(), /*logged=*/true);
    }

    // One station of a line: the batch in the line's database; the log keeps the ends that wait for it.
    int PrepareDatabase()
    {
        if (HoldsPassword(m_options.station.dbUrl))
            m_console.Warn(kPasswordInUrlWarning);
        auto ledger = std::make_unique<DbLedger>(m_log, m_realTime, &m_console);
        const std::string& image = m_setup.upgrade.image;
        const DbLedger::Opened opened = ledger->Open(DbLedgerChoice{
            m_options.station.dbUrl, m_options.station.batch.value_or(kDefaultBatch), SerialChoice(),
            std::filesystem::path(image).filename().string(), FileSha256(image).value_or("")});
        switch (opened.refusal) {
        case DbLedger::Refusal::None: break;
        case DbLedger::Refusal::Usage: return Refuse(opened.error, kExitUsage);
        case DbLedger::Refusal::Refused: return Refuse(opened.error, kExitRefused);
        case DbLedger::Refusal::Failed: return Refuse(opened.error, kExitFailed);
        }
        if (const int refused = CheckRequest(ledger->NextSerial(), ledger->Offset()); refused != kExitDone)
            return refused;
        const int logged = LogRewind(ledger->Rewound(), ledger->Where(), /*logged=*/false);
        m_database = ledger.get();
        m_ledger = std::move(ledger);
        return logged;
    }

    SerialAllocator::Choice SerialChoice() const
    {
        const std::optional<std::string> offset =
            m_options.station.serialOffsetGiven ? std::optional(m_options.serialOffset) : std::nullopt;
        return {m_options.serial, offset, m_options.station.serialRewind};
    }

    StationConsole::Place Place()
    {
        StationConsole::Place place;
        place.log = m_log.Path();
        if (m_database) {
            place.database = DatabaseText(m_options.station.dbUrl);
            place.batch = m_options.station.batch.value_or(kDefaultBatch);
            place.nextSerial = m_database->NextSerial();
        } else {
            place.stateFile = m_serials.StatePath();
            place.nextSerial = NextSerial();
        }
        return place;
    }

    int CheckRequest(const std::optional<std::string>& serial, const std::string& offset)
    {
        UpgradeRequest request = m_setup.upgrade;
        if (serial)
            request.serial = UpgradeRequest::Serial{*serial, offset};
        const CheckedUpgrade checked = CheckUpgradeRequest(request);
        if (checked.plan)
            return kExitDone;
        return Refuse(checked.refusal.message, ExitCodeFor(checked.refusal.outcome));
    }

    // A counter moved back is on record before any number is handed out again.
    int LogRewind(const std::optional<SerialAllocator::Rewind>& rewind, const std::string& where, bool logged)
    {
        if (!rewind)
            return kExitDone;
        if (!logged && !m_log.Append(SerialRewindLine(rewind->from, rewind->to, where)))
            return Refuse(m_log.Path() + ": cannot be written", kExitFailed);
        m_console.Notice("The serial counter moved back from " + rewind->from + " to " + rewind->to +
                         " (--serial-rewind): numbers from " + rewind->to + " on are handed out again.");
        return kExitDone;
    }

    // Until the station takes no more units and the last running one has ended.
    void Serve(Station& station)
    {
        for (;;) {
            station.Poll();
            m_broken = m_broken || (!station.Accepting() && !m_stopping);
            if (!station.Accepting() && station.RunningUnits() == 0)
                return;
            std::vector<pollfd> waiting{{m_signals.Fd(), POLLIN, 0}};
            for (const int fd : station.Fds())
                waiting.push_back({fd, POLLIN, 0});
            if (::poll(waiting.data(), waiting.size(), kLookAgainMs) == 0)
                m_console.Tick();
            if ((waiting[0].revents & POLLIN) != 0)
                if (const std::optional<int> signal = m_signals.Take())
                    AnswerSignal(station, *signal);
        }
    }

    void AnswerSignal(Station& station, int signal)
    {
        if (!m_stopping) {
            m_stopping = true;
            station.StopAccepting();
            m_console.Stopping(station.RunningUnits());
            return;
        }
        switch (m_interrupts.OnSignal(station.MayStopNow(), std::chrono::steady_clock::now())) {
        case InterruptPolicy::Verdict::StopNow: InterruptSignals::DieOf(signal);
        case InterruptPolicy::Verdict::Warn: m_console.Warn(kWriteWindowSignalWarning); return;
        case InterruptPolicy::Verdict::StopInsideWriteWindow:
            m_console.FinishAndExit(kExitInterrupted, kStoppedInsideWriteWindow);
        }
    }

    std::optional<std::string> NextSerial() const
    {
        const StationStateRead read = ReadStationState(m_serials.StatePath());
        return read.state.next ? std::optional(SerialText(*read.state.next)) : std::nullopt;
    }

    int Refuse(const std::string& text, int status)
    {
        m_console.Fail(text, status);
        return status;
    }

    static std::string Or(const std::string& given, const std::string& fallback)
    {
        return given.empty() ? fallback : given;
    }

    const CliOptions& m_options;
    const bool m_virtualTime;
    StationConsole m_console;
    StreamTraceSink m_streamTrace{stderr};
    NullTraceSink m_noTrace;
    TraceSink& m_trace;
    StationDevices m_devices;
    InterruptSignals m_signals;
    InterruptPolicy m_interrupts;
    StationSetup m_setup;
    SteadyClock m_realTime;  // the database's heartbeat keeps real time, also on virtual time
    SerialAllocator m_serials;
    AuditLog m_log;
    std::unique_ptr<UnitLedger> m_ledger;
    DbLedger* m_database = nullptr;  // m_ledger, when it is the database
    bool m_stopping = false;
    bool m_broken = false;  // the station stopped taking units by itself: its state or log failed
};

}  // namespace

int RunStation(const CliOptions& options, bool virtualTime)
{
    if (options.station.report)
        return RunStationReport(options);
    return StationRun(options, virtualTime).Run();
}
