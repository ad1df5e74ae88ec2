// How long the operations themselves take against the simulated transmitter on virtual time,
// that is the host-side cost of an upgrade without the device's own delays. Target: a 2 MiB
// image upgrade well under 100 ms of host time, so the tool never is the slow part.
#include "ControlIds.h"
#include "SampleFiles.h"
#include "SimTarget.h"
#include "UpgradeSequence.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>

namespace {

void BM_UpgradeSequence(benchmark::State& state)
{
    const auto size = static_cast<std::size_t>(state.range(0));
    const auto folder = std::filesystem::temp_directory_path() / ("ovov-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const auto path = folder / "TX_Zarn_Can_V1010.bin";
    WriteBytes(path, MakeSampleImage(size));
    for (auto _ : state) {
        state.PauseTiming();
        SimConfig config;
        config.startInLoader = true;
        config.flashSize = 4 * 1024 * 1024;
        SimTarget sim(config);
        sim.session.SetCodeFile(path.string(), path.filename().string());
        sim.controls.Preset(ctl::kCodeFileName, path.filename().string());
        sim.controls.Preset(ctl::kIdText, path.filename().string());
        state.ResumeTiming();
        UpgradeFirmware(sim.session);
        if (sim.session.m_outcome != Outcome::Done)
            state.SkipWithError("upgrade failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(size));
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_UpgradeSequence)->Arg(181'000)->Arg(2 * 1024 * 1024)->Unit(benchmark::kMillisecond);

}  // namespace
