/*
 * A station's whole run is driven from here: check the request, open the log and a ledger, then
 * serve units until the station takes no more and the last has ended. Prepare chooses between the
 * state file and the line's database, and from then on the Station sees only the UnitLedger
 * interface. Serve is a single poll loop over the signals and the station's descriptors. The first
 * signal lets running units finish; later ones are judged by the interrupt policy. A refused
 * preparation is reported through Fail, a run that was served through Finish.
 */
#include "station/LineRun.h"

#include "boot/SystemErrorText.h"
#include "ops/UpgradePlan.h"
#include "platform/DeviceRecordFile.h"
#include "platform/InterruptSignals.h"
#include "platform/linux/LogindInhibitor.h"
#include "platform/linux/UdevDevicePlatform.h"
#include "session/InterruptPolicy.h"
#include "session/StreamTraceSink.h"
#include "session/VirtualClock.h"
#include "sim/SimulatedPlatform.h"
#include "sim/SimulatedTransmitter.h"
#include "station/AuditLog.h"
#include "station/DatabaseText.h"
#include "station/DbLedger.h"
#include "station/FileDigest.h"
#include "station/FileLedger.h"
#include "station/Station.h"
#include "station/StationPaths.h"
#include "station/UnitRecord.h"

#include <poll.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <vector>

namespace {

constexpr int kLookAgainMs = 1000;  // ports are looked at again at least this often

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
        // With three units, the first transmitter goes to the platform's constructor and the other
        // two are added as further targets. All are given the same clock, so they share one time
        // line.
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
    // Time() hands out references to these clocks and is already called in the constructor, so
    // they are declared before the transmitters and the platform: made first, destroyed last.
    SteadyClock m_steadyClock;
    VirtualClock m_virtualClock;
    std::vector<std::shared_ptr<SimulatedTransmitter>> m_transmitters;
    std::unique_ptr<DevicePlatform> m_platform;
};

// Holds everything one run needs. The request, the observer and the events are references, so they
// must outlive the object.
class Line {
public:
    Line(const LineRequest& request, StationObserver& observer, LineEvents& events)
        : m_request(request),
          m_observer(observer),
          m_events(events),
          m_trace(request.trace ? static_cast<TraceSink&>(m_streamTrace) : m_noTrace),
          m_devices(request.simulate, request.virtualTime, request.simulatedUnits, m_trace)
    {
    }

    // The order is fixed: units left over from an earlier run are recovered before new ones are
    // served, and the database is closed only after the last unit has ended.
    Outcome Run()
    {
        if (const Outcome refused = Prepare(); refused != Outcome::Done)
            return refused;
        // On a line's database the units' progress also goes to the line's page, when one watches.
        const std::unique_ptr<StationObserver> published =
            m_database ? m_database->ProgressPublisher(m_observer) : nullptr;
        // Station is declared after the publisher it may refer to, so it is destroyed before it.
        StationObserver& observer = published ? *published : m_observer;
        Station station(m_setup, m_devices.Platform(), m_devices.Time(m_request.virtualTime), m_trace, *m_ledger,
                        observer);
        if (const std::string error = station.RecoverInterrupted(); !error.empty())
            return Refuse(error, Outcome::Failed);
        m_events.Waiting(Place());
        Serve(station);
        if (m_database)
            m_database->Close(m_observer);
        const StationTally tally = station.Tally();
        // One failed unit is enough to make the run Failed, however many were done; so is a
        // station that stopped taking units without being asked to.
        const Outcome outcome = tally.failed == 0 && !m_broken ? Outcome::Done : Outcome::Failed;
        m_events.Finish(outcome);
        return outcome;
    }

private:
    Outcome Prepare()
    {
        // Everything the units will be given is checked before the first unit is waited for,
        // with the number given or a stand-in (the one recorded is checked once it is read).
        m_setup = m_request.setup;
        // Checked before any directory or log is created, so a bad request leaves nothing behind
        // on disk.
        if (const Outcome refused = CheckRequest(m_request.serial, m_request.serialOffset); refused != Outcome::Done)
            return refused;
        m_setup.recordPath = DefaultDeviceRecordPath();
        if (!m_setup.recordDir.empty()) {
            std::error_code error;
            std::filesystem::create_directories(m_setup.recordDir, error);
            if (error)
                return Refuse(m_setup.recordDir + ": cannot be made (" + error.message() + ")", Outcome::BadInput);
        }
        // Simulated units run without an inhibitor, so a simulation does not ask logind for
        // anything.
        if (!m_request.simulate)
            m_setup.makeInhibitor = [this] { return std::make_unique<LogindInhibitor>(m_trace); };

        const std::string logPath = Or(m_request.logPath, DefaultStationLogPath());
        // Opened before the ledger is chosen because both kinds are given this log. The result is
        // an error number, 0 for success.
        if (const int error = m_log.Open(logPath))
            return Refuse(logPath + ": cannot be opened (" + SystemErrorText(error) + ")", Outcome::Failed);
        return m_request.dbUrl.empty() ? PrepareFiles() : PrepareDatabase();
    }

    // A station on its own: the state file and the audit log.
    Outcome PrepareFiles()
    {
        const std::string statePath = Or(m_request.statePath, DefaultStationStatePath());
        // A rewind's line is on disk before the counter moves.
        const auto recordRewind = [this](const SerialAllocator::Rewind& rewind) {
            return m_log.Append(SerialRewindLine(rewind.from, rewind.to, m_serials.StatePath()))
                       ? std::string()
                       : m_log.Path() + ": cannot be written";
        };
        if (const std::string error = m_serials.Open(statePath, SerialChoice(), recordRewind); !error.empty())
            return Refuse(error, m_serials.Refused() ? Outcome::Refused : Outcome::Failed);
        m_ledger = std::make_unique<FileLedger>(m_serials, m_log);
        // The number that will really be used is known only now, so the request is checked again
        // with it and the recorded offset.
        if (m_serials.Enabled())
            if (const Outcome refused = CheckRequest(NextSerial(), m_serials.Offset()); refused != Outcome::Done)
                return refused;
        // The callback above has already appended the rewind's line, so only the notice is left to
        // give; appending here would log it twice.
        return LogRewind(m_serials.Rewound(), m_serials.StatePath(), /*logged=*/true);
    }

    // One station of a line: the batch in the line's database; the log keeps the ends that wait for it.
    Outcome PrepareDatabase()
    {
        if (HoldsPassword(m_request.dbUrl))
            m_events.Warn(kPasswordInUrlWarning);
        auto ledger = std::make_unique<DbLedger>(m_log, m_realTime, &m_observer);
        const std::string& image = m_setup.upgrade.image;
        const DbLedger::Opened opened = ledger->Open(DbLedgerChoice{m_request.dbUrl, m_request.batch, SerialChoice(),
                                                                    std::filesystem::path(image).filename().string(),
                                                                    FileSha256(image).value_or("")});
        // A wrong choice, a refusal and a failure keep different outcomes, so the caller can tell
        // them apart.
        switch (opened.refusal) {
        case DbLedger::Refusal::None: break;
        case DbLedger::Refusal::Usage: return Refuse(opened.error, Outcome::BadInput);
        case DbLedger::Refusal::Refused: return Refuse(opened.error, Outcome::Refused);
        case DbLedger::Refusal::Failed: return Refuse(opened.error, Outcome::Failed);
        }
        // As with the state file, the ledger's own next number and offset are checked before a
        // unit can take one.
        if (const Outcome refused = CheckRequest(ledger->NextSerial(), ledger->Offset()); refused != Outcome::Done)
            return refused;
        const Outcome logged = LogRewind(ledger->Rewound(), ledger->Where(), /*logged=*/false);
        // The plain pointer is taken before the move, which leaves the local one null. The object
        // itself stays where it is, so m_database remains valid as long as m_ledger owns it.
        m_database = ledger.get();
        m_ledger = std::move(ledger);
        return logged;
    }

    SerialAllocator::Choice SerialChoice() const
    {
        // The offset is passed on only if it was given, so the ledger can tell a chosen offset
        // from a default.
        const std::optional<std::string> offset =
            m_request.serialOffsetGiven ? std::optional(m_request.serialOffset) : std::nullopt;
        return {m_request.serial, offset, m_request.serialRewind};
    }

    LinePlace Place()
    {
        LinePlace place;
        place.log = m_log.Path();
        if (m_database) {
            place.database = DatabaseText(m_request.dbUrl);
            place.batch = m_request.batch;
            place.nextSerial = m_database->NextSerial();
        } else {
            place.stateFile = m_serials.StatePath();
            place.nextSerial = NextSerial();
        }
        return place;
    }

    // Works on a copy, so m_setup keeps its own serial. Without a number the request is checked as
    // the setup has it. The plan itself is thrown away; only whether there is one matters.
    Outcome CheckRequest(const std::optional<std::string>& serial, const std::string& offset)
    {
        UpgradeRequest request = m_setup.upgrade;
        if (serial)
            request.serial = UpgradeRequest::Serial{*serial, offset};
        const CheckedUpgrade checked = CheckUpgradeRequest(request);
        if (checked.plan)
            return Outcome::Done;
        return Refuse(checked.refusal.message, checked.refusal.outcome);
    }

    // A counter moved back is on record before any number is handed out again.
    Outcome LogRewind(const std::optional<SerialAllocator::Rewind>& rewind, const std::string& where, bool logged)
    {
        if (!rewind)
            return Outcome::Done;
        // On the database path Open has already returned the rewind, and its line is written here,
        // before Run creates the station. If that fails, the run ends without serving a unit.
        if (!logged && !m_log.Append(SerialRewindLine(rewind->from, rewind->to, where)))
            return Refuse(m_log.Path() + ": cannot be written", Outcome::Failed);
        m_observer.Notice("The serial counter moved back from " + rewind->from + " to " + rewind->to +
                          " (--serial-rewind): numbers from " + rewind->to + " on are handed out again.");
        return Outcome::Done;
    }

    // Until the station takes no more units and the last running one has ended.
    void Serve(Station& station)
    {
        for (;;) {
            station.Poll();
            // Once set it stays set. A station that stops accepting while m_stopping is false did
            // so by itself; after a first signal the same state is expected and does not count.
            m_broken = m_broken || (!station.Accepting() && !m_stopping);
            // Both conditions are needed: a station that takes no more units may still have some
            // running, and these must be polled to their end.
            if (!station.Accepting() && station.RunningUnits() == 0)
                return;
            // Rebuilt each round from the descriptors the station names at that moment. The
            // signals stay at index 0, which the test below relies on.
            std::vector<pollfd> waiting{{m_signals.Fd(), POLLIN, 0}};
            for (const int fd : station.Fds())
                waiting.push_back({fd, POLLIN, 0});
            // Tick comes only after a full second without any event, so a busy line may go longer
            // without one.
            if (::poll(waiting.data(), waiting.size(), kLookAgainMs) == 0)
                m_events.Tick();
            if ((waiting[0].revents & POLLIN) != 0)
                if (const std::optional<int> signal = m_signals.Take())
                    AnswerSignal(station, *signal);
        }
    }

    // The first signal only stops new units. From the second on the policy decides, from whether
    // the station may stop now and the real time of the signal, even when the units run on virtual
    // time.
    void AnswerSignal(Station& station, int signal)
    {
        if (!m_stopping) {
            m_stopping = true;
            station.StopAccepting();
            m_events.Stopping(station.RunningUnits());
            return;
        }
        switch (m_interrupts.OnSignal(station.MayStopNow(), std::chrono::steady_clock::now())) {
        case InterruptPolicy::Verdict::StopNow: InterruptSignals::DieOf(signal);
        // After a warning the loop goes on and the running units continue; another signal is
        // judged afresh.
        case InterruptPolicy::Verdict::Warn: m_events.Warn(kWriteWindowSignalWarning); return;
        case InterruptPolicy::Verdict::StopInsideWriteWindow: m_events.EndNow(kStoppedInsideWriteWindow);
        }
    }

    // Read from the state file itself rather than from m_serials; empty when no next number is
    // recorded there.
    std::optional<std::string> NextSerial() const
    {
        const StationStateRead read = ReadStationState(m_serials.StatePath());
        return read.state.next ? std::optional(SerialText(*read.state.next)) : std::nullopt;
    }

    // Reports and hands the outcome back, so a caller can report and leave in one statement.
    Outcome Refuse(const std::string& text, Outcome outcome)
    {
        m_events.Fail(text, outcome);
        return outcome;
    }

    static std::string Or(const std::string& given, const std::string& fallback)
    {
        return given.empty() ? fallback : given;
    }

    // The order of the members matters: m_trace refers to one of the two sinks before it, and
    // m_devices is built with m_trace.
    const LineRequest& m_request;
    StationObserver& m_observer;
    LineEvents& m_events;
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
    // Declared after the clock, the serials and the log, which the ledgers are built on, so it is
    // destroyed before them.
    std::unique_ptr<UnitLedger> m_ledger;
    DbLedger* m_database = nullptr;  // m_ledger, when it is the database
    bool m_stopping = false;
    bool m_broken = false;  // the station stopped taking units by itself: its state or log failed
};

}  // namespace

Outcome RunLine(const LineRequest& request, StationObserver& observer, LineEvents& events)
{
    // The Line is a temporary: its ledger, log and devices are released before the caller
    // continues.
    return Line(request, observer, events).Run();
}
