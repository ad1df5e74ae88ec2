#pragma once

#include "boot/daverivur.h"
#include "cli/ExitCode.h"
#include "session/StreamTraceSink.h"
#include "session/VirtualClock.h"
#include "sim/SampleFiles.h"
#include "sim/SimulatedPlatform.h"
#include "sim/SimulatedTransmitter.h"
#include "station/Station.h"
#include "tests/support/TempFolder.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// What a station told its front end, kept for the test.
class RecordingObserver final : public StationObserver {
public:
    void UnitStarted(const std::string& port) override
    {
        std::lock_guard lock(m_lock);
        m_started.push_back(port);
        m_mostAtOnce = std::max(m_mostAtOnce, static_cast<int>(m_started.size() - m_ended.size()));
    }
    void UnitSerial(const std::string& port, const std::string& serial) override
    {
        std::lock_guard lock(m_lock);
        m_serials.push_back(port + " " + serial);
    }
    void UnitEnded(const UnitRecord& record, bool) override
    {
        std::lock_guard lock(m_lock);
        m_ended.push_back(record);
    }
    void Notice(std::string_view text) override
    {
        std::lock_guard lock(m_lock);
        m_notices.emplace_back(text);
    }
    void UnitPostponed(const std::string& port, std::string_view why) override
    {
        std::lock_guard lock(m_lock);
        m_postponed.push_back(port + ": " + std::string(why));
    }
    void LedgerReachable(bool reachable) override
    {
        std::lock_guard lock(m_lock);
        m_reachability.push_back(reachable);
    }

    void LedgerRetrying(std::string_view why) override
    {
        std::lock_guard lock(m_lock);
        m_retries.emplace_back(why);
    }

    std::vector<std::string> Started() const { return Locked(m_started); }
    std::vector<std::string> Retries() const { return Locked(m_retries); }
    std::vector<UnitRecord> Ended() const { return Locked(m_ended); }
    std::vector<std::string> Notices() const { return Locked(m_notices); }
    std::vector<std::string> Serials() const { return Locked(m_serials); }
    std::vector<std::string> Postponed() const { return Locked(m_postponed); }
    std::vector<bool> Reachability() const { return Locked(m_reachability); }
    int MostAtOnce() const { return Locked(m_mostAtOnce); }

private:
    template <typename T>
    T Locked(const T& value) const
    {
        std::lock_guard lock(m_lock);
        return value;
    }

    mutable std::mutex m_lock;
    std::vector<std::string> m_started;
    std::vector<std::string> m_serials;
    std::vector<UnitRecord> m_ended;
    std::vector<std::string> m_notices;
    std::vector<std::string> m_postponed;
    std::vector<bool> m_reachability;
    std::vector<std::string> m_retries;
    int m_mostAtOnce = 0;
};

// A production line on virtual time: simulated transmitters on ports 1-1, 1-2, ..., the sample
// image and loader, and the state file and log in the test's folder.
struct StationRig {
    static constexpr const char* kOffset = "1F0000";  // far from the image and the identity record

    StationRig()
    {
        WriteSampleFiles(folder.Path());
        setup.upgrade.image = (folder.Path() / kSampleImageName).string();
        setup.upgrade.loader = (folder.Path() / kSampleLoaderName).string();
        setup.recordPath = (folder.Path() / "config" / "device.ini").string();
        setup.exitCodeFor = ExitCodeFor;
    }
    ~StationRig() { station.reset(); }  // before what it uses

    // The k-th transmitter, made (plugged in) when asked for the first time.
    std::shared_ptr<SimulatedTransmitter> Transmitter(std::size_t index, SimConfig config = {})
    {
        while (transmitters.size() <= index) {
            transmitters.push_back(std::make_shared<SimulatedTransmitter>(clock, config));
            if (transmitters.size() > 1)
                platform.AddTarget(transmitters.back());
        }
        return transmitters[index];
    }
    static std::string Port(std::size_t index) { return SimulatedPlatform::TargetPort(index); }

    // Opens the state and the log and starts the station; the error text when it may not start.
    std::string Start(std::optional<std::string> serial = std::string("100"))
    {
        serials.emplace();
        log.emplace();
        const std::string opened = serials->Open(StatePath(), {serial, std::string(kOffset)});
        if (!opened.empty())
            return opened;
        if (log->Open(LogPath()) != 0)
            return "log";
        station.emplace(setup, platform, clock, trace, *serials, *log, observer);
        return station->RecoverInterrupted();
    }
    // The station ends (its units have) and a new one starts on the same state and log, with the
    // transmitters as they are.
    std::string Restart(std::optional<std::string> serial = std::nullopt)
    {
        station.reset();
        serials.reset();
        log.reset();
        return Start(std::move(serial));
    }
    // Looks at the ports again and again until no unit runs (the units run on their own threads;
    // events they cause meanwhile reach the station as they would in a real run).
    void PollUntilIdle()
    {
        do {
            station->Poll();
            std::this_thread::yield();
        } while (station->RunningUnits() > 0);
        station->Poll();
    }

    // Faults that fail the serial burn's first write (its block has been erased by then), counted
    // from what transmitter `done` saw in a whole upgrade: the burn's four writes come last.
    SimFaults SerialBurnFailsAfterItsErase(std::size_t done)
    {
        const std::vector<SeenCommand> seen = Transmitter(done)->SeenCommands();
        const auto writes =
            std::count_if(seen.begin(), seen.end(), [](const SeenCommand& c) { return c.SubCommand() == ibr::kWrite; });
        SimFaults faults;
        faults.failSubCommand = ibr::kWrite;
        faults.failCommand = static_cast<int>(writes) - 3;
        return faults;
    }

    std::string StatePath() const { return (folder.Path() / "state" / "station.ini").string(); }
    std::string LogPath() const { return (folder.Path() / "state" / "station.log").string(); }
    std::vector<nlohmann::json> LogLines() const
    {
        std::vector<nlohmann::json> lines;
        std::ifstream file(LogPath());
        for (std::string text; std::getline(file, text);)
            lines.push_back(nlohmann::json::parse(text));
        return lines;
    }
    // The serial number in the flash of a transmitter, as the burn wrote it (little-endian).
    std::uint32_t BurntNumber(std::size_t index)
    {
        const std::vector<std::uint8_t> flash = transmitters[index]->Flash();
        const std::size_t at = 0x1F0000;
        return flash[at] | flash[at + 1] << 8 | flash[at + 2] << 16 | static_cast<std::uint32_t>(flash[at + 3]) << 24;
    }

    TempFolder folder;
    VirtualClock clock;
    std::vector<std::shared_ptr<SimulatedTransmitter>> transmitters{std::make_shared<SimulatedTransmitter>(clock)};
    SimulatedPlatform platform{transmitters.front()};
    NullTraceSink trace;
    RecordingObserver observer;
    StationSetup setup;
    std::optional<SerialAllocator> serials;
    std::optional<AuditLog> log;
    std::optional<Station> station;
};
