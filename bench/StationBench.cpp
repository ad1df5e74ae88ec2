// A production line on the simulated transmitter's timing model, in real time, each unit a 1 MiB
// upgrade with a serial burn, the units plugged in at once. Two sets of figures:
// - the station's own overhead: 1, 4, 8, 16 and 64 units, each on a bus of its own, so that nothing
//   but the station itself (threads, locks, the log, the host's CPU) can slow a line down. Goals:
//   4 units within 1.15 x the time of one, 8 within 1.3 x, and the host's CPU time per unit under
//   5 % of the unit's wall time;
// - what one hub allows: 4, 8, 16 and 64 units sharing one USB 2.0 bus (about 37.5 MB/s of bulk
//   data), with the least time the bus alone needs for what they send and read.
// - full-speed units on hubs of 7 ports: 8 and 32 units on multi-TT hubs (a transaction translator
//   per port) and on single-TT hubs (one translator of 12 Mbit/s for the hub's units), beside what
//   each topology allows; and one single-TT hub with 7 units, with what the station says of it.
// `bench_station hubs` runs one unit alone and the hubs only. `bench_station --smoke` (what ./test
// runs) makes every kind of figure once, at the least number of units and with a 64 KiB image: its
// figures mean nothing, it only shows that the benchmark still makes them.
// Prints the figures; exits with status 1 when a unit did not end well. Not part of the test suite.
#include "bench/StationLineBench.h"

#include "session/StreamTraceSink.h"
#include "sim/SimUsbBus.h"
#include "station/UsbTopology.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kImageSize = 1024 * 1024;
constexpr std::size_t kSmokeImageSize = 64 * 1024;

// How long (wall and host CPU) a line takes to program `units` transmitters plugged in at once.
struct Run {
    double wallSeconds = 0.0;
    double cpuSeconds = 0.0;
    double unitSeconds = 0.0;  // the units' own time, on average
    double busBytes = 0.0;  // what the shared bus carried; 0 without one
    int done = 0;
};

// How the units are plugged in: each on a bus of its own, all on one shared bus, or at full speed
// on hubs of kHubPorts ports (single- or multi-TT) below one shared bus.
enum class Plug { OwnBus, OneBus, SingleTT, MultiTT };
constexpr int kHubPorts = 7;

Run RunLine(const fs::path& folder, int units, Plug plug)
{
    SteadyClock clock;
    const auto bus = plug == Plug::OwnBus ? nullptr : std::make_shared<SimUsbBus>(clock);
    std::vector<std::shared_ptr<SimUsbBus>> translators;
    const auto configOf = [&](int unit) {
        SimConfig config;
        config.timing.enabled = true;
        config.timing.bus = bus;
        const bool newTranslator = plug == Plug::MultiTT || (plug == Plug::SingleTT && unit % kHubPorts == 0);
        if (newTranslator)
            translators.push_back(std::make_shared<SimUsbBus>(clock, SimUsbBus::kFullSpeedBulkBytesPerSecond));
        if (plug == Plug::SingleTT || plug == Plug::MultiTT)
            config.timing.translator = translators.back();
        return config;
    };
    PluggedUnits plugged(clock, configOf, units);

    const StationSetup setup = BenchStationSetup(folder);
    const std::string run = std::to_string(units) + "-" + std::to_string(static_cast<int>(plug));
    SerialAllocator serials;
    AuditLog log;
    if (!serials.Open((folder / ("station-" + run + ".ini")).string(), {std::string("1000"), std::string("1F0000")})
             .empty() ||
        log.Open((folder / ("station-" + run + ".log")).string()) != 0)
        return {};
    NullTraceSink trace;
    // Units end on their own workers, several at once.
    struct : StationObserver {
        void UnitEnded(const UnitRecord& record, bool) override
        {
            std::lock_guard lock(mutex);
            seconds += record.seconds.value_or(0.0);
        }
        std::mutex mutex;
        double seconds = 0.0;
    } observer;

    const double cpuBefore = CpuSeconds();
    const auto before = std::chrono::steady_clock::now();
    Station station(setup, plugged.Platform(), clock, trace, serials, log, observer);
    PollUntilUnitsEnd(station);
    Run result;
    result.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - before).count();
    result.cpuSeconds = CpuSeconds() - cpuBefore;
    result.done = station.Tally().done;
    {
        std::lock_guard lock(observer.mutex);
        result.unitSeconds = observer.seconds / units;
    }
    if (bus)
        result.busBytes = static_cast<double>(bus->BytesCarried());
    return result;
}

// What a topology allows: each translator carries what its units send and read at 12 Mbit/s, and
// no unit goes faster than alone.
double HubLimit(int units, bool multiTT, double bytesPerUnit, double alone)
{
    double limit = 0.0;
    for (int first = 0; first < units; first += multiTT ? 1 : kHubPorts) {
        const int sharing = multiTT ? 1 : std::min(kHubPorts, units - first);
        limit += std::min(sharing * 3600.0 / alone, 3600.0 * SimUsbBus::kFullSpeedBulkBytesPerSecond / bytesPerUnit);
    }
    return limit;
}

void PrintHubRun(int units, bool multiTT, const Run& run, double alone)
{
    const int hubs = (units + kHubPorts - 1) / kHubPorts;
    const double bytesPerUnit = run.busBytes / units;
    std::printf("%2d full-speed units on %d %s hub%s: %6.2f s wall, %.2f x one unit alone, %6.0f units/h; this "
                "topology allows %6.0f units/h\n",
                units, hubs, multiTT ? "multi-TT" : "single-TT", hubs == 1 ? "" : "s", run.wallSeconds,
                run.wallSeconds / alone, units * 3600.0 / run.wallSeconds,
                HubLimit(units, multiTT, bytesPerUnit, alone));
}

// What the station says at its start of one single-TT hub with `units` full-speed units.
void PrintSharedTranslator(int units)
{
    std::vector<UsbUnitPath> paths;
    for (int port = 1; port <= units; ++port)
        paths.push_back(UsbUnitPath{"1-1." + std::to_string(port), 12, {UsbHub{"1-1", 480, false}}});
    for (const SharedTranslator& shared : SharedTranslators(paths))
        std::printf("the station says: %s\n", SharedTranslatorText(shared).c_str());
}

void PrintRun(int units, const Run& run, double alone)
{
    const double cpuShare = run.cpuSeconds / units / run.unitSeconds * 100.0;
    std::printf(
        "%2d unit%s: %6.2f s wall, %.2f x one unit, %6.0f units/h, host CPU per unit %.3f s = %.2f %% of its %.2f s\n",
        units, units == 1 ? " " : "s", run.wallSeconds, run.wallSeconds / alone, units * 3600.0 / run.wallSeconds,
        run.cpuSeconds / units, cpuShare, run.unitSeconds);
}

void PrintBusRun(int units, const Run& run, double alone)
{
    const double busSeconds = run.busBytes / SimUsbBus::kUsb2BulkBytesPerSecond;
    std::printf("%2d units: %6.2f s wall, %.2f x one unit alone, %6.0f units/h; the bus carried %6.1f MB: %.2f s of "
                "its time, %.0f %% of the wall time\n",
                units, run.wallSeconds, run.wallSeconds / alone, units * 3600.0 / run.wallSeconds, run.busBytes / 1e6,
                busSeconds, busSeconds / run.wallSeconds * 100.0);
}

// What the bus alone allows, from what one unit sends and reads over it and how long a unit takes.
void PrintBusLimit(double bytesPerUnit, double unitSeconds)
{
    const double unitsPerHour = 3600.0 * SimUsbBus::kUsb2BulkBytesPerSecond / bytesPerUnit;
    std::printf("the bus's own limit: %.2f MB a unit, %.0f units/h; a line waits for it from about %.0f units at "
                "once\n",
                bytesPerUnit / 1e6, unitsPerHour, unitsPerHour * unitSeconds / 3600.0);
}

}  // namespace

int main(int argc, char** argv)
{
    bool hubsOnly = false;
    bool smoke = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "hubs") == 0) {
            hubsOnly = true;
        } else if (std::strcmp(argv[i], "--smoke") == 0) {
            smoke = true;
        } else {
            std::fprintf(stderr, "usage: bench_station [hubs] [--smoke]\n");
            return 2;
        }
    }
    const fs::path folder = fs::temp_directory_path() / ("ovov-station-bench-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    WriteSampleFiles(folder);
    WriteBytes(folder / kSampleImageName, MakeSampleImage(smoke ? kSmokeImageSize : kImageSize));
    // The smoke run takes the first, smallest, line of each kind.
    const auto smallest = [smoke](std::vector<int> units) {
        if (smoke)
            units.resize(1);
        return units;
    };

    int status = 0;
    const auto ended = [&](int units, const Run& run) {
        if (run.done == units)
            return true;
        std::printf("%d units: only %d ended well\n", units, run.done);
        status = 1;
        return false;
    };

    std::printf("station: %s upgrade with a serial burn per unit, simulated transmitters in real time\n",
                smoke ? "64 KiB (a smoke run: no figure to keep)" : "1 MiB");
    std::printf("the station's own overhead (each unit on a bus of its own):\n");
    double alone = 0.0;
    for (const int units : smallest({1, 4, 8, 16, 64})) {
        if (hubsOnly && units > 1)
            break;
        const Run run = RunLine(folder, units, Plug::OwnBus);
        if (!ended(units, run))
            continue;
        if (units == 1)
            alone = run.wallSeconds;
        PrintRun(units, run, alone);
    }
    if (!hubsOnly) {
        std::printf("goals: 4 units <= 1.15 x, 8 units <= 1.30 x, host CPU per unit < 5 %% of its wall time\n");
        std::printf("one hub: the units share one USB 2.0 bus of %.1f MB/s of bulk data:\n",
                    SimUsbBus::kUsb2BulkBytesPerSecond / 1e6);
        double bytesPerUnit = 0.0;
        double unitSeconds = 0.0;
        for (const int units : smallest({4, 8, 16, 64})) {
            const Run run = RunLine(folder, units, Plug::OneBus);
            if (!ended(units, run) || alone <= 0.0)
                continue;
            PrintBusRun(units, run, alone);
            bytesPerUnit = run.busBytes / units;
            unitSeconds = alone;
        }
        if (bytesPerUnit > 0.0)
            PrintBusLimit(bytesPerUnit, unitSeconds);
    }

    std::printf("full-speed units on hubs of %d ports, a transaction translator of %.1f MB/s per hub (single-TT) "
                "or per port (multi-TT):\n",
                kHubPorts, SimUsbBus::kFullSpeedBulkBytesPerSecond / 1e6);
    for (const int units : smoke ? std::vector<int>{7, 8} : std::vector<int>{7, 8, 32})
        for (const bool multiTT : {true, false}) {
            if ((units == 7 && multiTT) || (smoke && units == 8 && !multiTT))
                continue;
            const Run run = RunLine(folder, units, multiTT ? Plug::MultiTT : Plug::SingleTT);
            if (!ended(units, run) || alone <= 0.0)
                continue;
            PrintHubRun(units, multiTT, run, alone);
            if (units == 7)
                PrintSharedTranslator(units);
        }
    fs::remove_all(folder);
    return status;
}
