#include "StationRunner.h"

#include "DeviceRecordFile.h"
#include "ExitCode.h"
#include "InterruptSignals.h"
#include "LogindInhibitor.h"
#include "RawFile.h"
#include "SimulatedPlatform.h"
#include "SimulatedTransmitter.h"
#include "Station.h"
#include "StationConsole.h"
#include "StationPaths.h"
#include "StreamTraceSink.h"
#include "SystemErrorText.h"
#include "UdevDevicePlatform.h"
#include "VirtualClock.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <vector>

namespace {

constexpr int kSimulatedUnits = 3;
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

UpgradeSettings UpgradeSettingsOf(const CliOptions& options)
{
    UpgradeSettings settings;
    settings.image = options.image;
    settings.loader = options.loader;
    settings.noCode = options.noCode;
    settings.dataFile = options.dataFile;
    settings.dataAddress = options.dataAddress;
    settings.noCheckId = options.noCheckId;
    settings.idText = options.idText;
    settings.assumeYes = options.yes;
    return settings;
}

// The devices the station watches: the system's, or a line of simulated transmitters.
class StationDevices {
public:
    StationDevices(bool simulate, bool virtualTime)
    {
        if (!simulate) {
            m_platform = std::make_unique<UdevDevicePlatform>();
            return;
        }
        SimConfig config;
        config.timing.enabled = !virtualTime;
        for (int i = 0; i < kSimulatedUnits; ++i)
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
          m_devices(options.simulate, virtualTime)
    {
    }

    int Run()
    {
        if (const int refused = Prepare(); refused != kExitDone)
            return refused;
        Station station(m_setup, m_devices.Platform(), m_devices.Time(m_virtualTime), m_trace, m_serials, m_log,
                        m_console);
        if (const std::string error = station.RecoverInterrupted(); !error.empty())
            return Refuse(error, kExitFailed);
        m_console.Waiting(m_serials.StatePath(), m_log.Path(), NextSerial());
        Serve(station);
        const StationTally tally = station.Tally();
        const int status = tally.failed == 0 && !m_broken ? kExitDone : kExitFailed;
        m_console.Finish(status == kExitDone, status);
        return status;
    }

private:
    int Prepare()
    {
        if (!m_options.noCode) {
            RawFile image;
            if (const int error = image.OpenForReading(m_options.image))
                return Refuse(m_options.image + ": " + OpenErrorText(error), kExitUsage);
        }
        m_setup.upgrade = UpgradeSettingsOf(m_options);
        m_setup.maxUnits = m_options.station.maxUnits;
        m_setup.recordPath = DefaultDeviceRecordPath();
        m_setup.exitCodeFor = ExitCodeFor;
        if (!m_options.simulate)
            m_setup.makeInhibitor = [this] { return std::make_unique<LogindInhibitor>(m_trace); };

        const std::string statePath = Or(m_options.station.statePath, DefaultStationStatePath());
        const std::optional<std::string> offset =
            m_options.station.serialOffsetGiven ? std::optional(m_options.serialOffset) : std::nullopt;
        if (const std::string error = m_serials.Open(statePath, {m_options.serial, offset}); !error.empty())
            return Refuse(error, m_serials.HeldByAnotherStation() ? kExitRefused : kExitFailed);
        const std::string logPath = Or(m_options.station.logPath, DefaultStationLogPath());
        if (const int error = m_log.Open(logPath))
            return Refuse(logPath + ": cannot be opened (" + SystemErrorText(error) + ")", kExitFailed);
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
    SerialAllocator m_serials;
    AuditLog m_log;
    bool m_stopping = false;
    bool m_broken = false;  // the station stopped taking units by itself: its state or log failed
};

}  // namespace

int RunStation(const CliOptions& options, bool virtualTime)
{
    return StationRun(options, virtualTime).Run();
}
