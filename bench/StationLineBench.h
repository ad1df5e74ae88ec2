#pragma once
// What the production-line benchmarks share: the host's CPU time, the upgrade every unit gets, the
// simulated transmitters plugged in at once, and a station polled until its units have ended.
#include "sim/SampleFiles.h"
#include "sim/SimulatedPlatform.h"
#include "sim/SimulatedTransmitter.h"
#include "station/Station.h"

#include <poll.h>
#include <sys/resource.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

// The process's CPU time so far, user and system.
inline double CpuSeconds()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The sample image and loader in `folder`, without the identity check: an image this long is
// programmed alone, its identity record included.
inline StationSetup BenchStationSetup(const std::filesystem::path& folder)
{
    StationSetup setup;
    setup.upgrade.image = (folder / kSampleImageName).string();
    setup.upgrade.loader = (folder / kSampleLoaderName).string();
    setup.upgrade.checkId = false;
    setup.recordPath = (folder / "device.ini").string();
    return setup;
}

// `units` simulated transmitters, all plugged in, behind one platform.
class PluggedUnits {
public:
    PluggedUnits(Clock& clock, const SimConfig& config, int units)
        : PluggedUnits(
              clock, [&config](int) { return config; }, units)
    {
    }
    // Each with a configuration of its own (its place on the hubs).
    PluggedUnits(Clock& clock, const std::function<SimConfig(int)>& configOf, int units)
    {
        for (int i = 0; i < units; ++i)
            m_transmitters.push_back(std::make_shared<SimulatedTransmitter>(clock, configOf(i)));
        m_platform = std::make_unique<SimulatedPlatform>(m_transmitters.front());
        for (std::size_t i = 1; i < m_transmitters.size(); ++i)
            m_platform->AddTarget(m_transmitters[i]);
    }

    [[nodiscard]] SimulatedPlatform& Platform() { return *m_platform; }

private:
    std::vector<std::shared_ptr<SimulatedTransmitter>> m_transmitters;
    std::unique_ptr<SimulatedPlatform> m_platform;
};

// Polls the station, waiting on its descriptors, until none of its units runs.
inline void PollUntilUnitsEnd(Station& station)
{
    station.Poll();
    while (station.RunningUnits() > 0) {
        std::vector<pollfd> waiting;
        for (const int fd : station.Fds())
            waiting.push_back({fd, POLLIN, 0});
        ::poll(waiting.data(), waiting.size(), 1000);
        station.Poll();
    }
}
