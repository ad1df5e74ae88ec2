// How long the operations themselves take against the simulated transmitter on virtual time,
// that is the host-side cost of an upgrade without the device's own delays. Target: a 2 MiB
// image upgrade well under 100 ms of host time, so the tool never is the slow part. An upgrade
// that does not end "Done" is no figure: the program says so and exits with status 1.
#include "ops/UpgradePlan.h"
#include "ops/UpgradeSequence.h"
#include "sim/SampleFiles.h"
#include "tests/support/SimTarget.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

// The identity record sits at 0x40000: a longer code image is programmed alone, its own bytes
// there included, with the identity check off (as `ovov upgrade --no-check-id` and the station
// benchmark do).
constexpr std::size_t kIdRecordOffset = 0x40000;

bool g_failed = false;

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
        UpgradeRequest request;
        request.image = path.string();
        request.loader.reset();
        request.checkId = size <= kIdRecordOffset;
        const CheckedUpgrade checked = CheckUpgradeRequest(request);
        if (!checked.plan) {
            std::fprintf(stderr, "FAILED: %s\n", checked.refusal.message.c_str());
            g_failed = true;
            state.SkipWithError(checked.refusal.message.c_str());
            break;
        }
        state.ResumeTiming();
        UpgradeFirmware(sim.session, *checked.plan);
        if (sim.session.m_outcome != Outcome::Done) {
            const std::string why =
                "the upgrade of " + std::to_string(size) + " bytes failed: " + sim.session.m_report.Get().failure;
            std::fprintf(stderr, "FAILED: %s\n", why.c_str());
            g_failed = true;
            state.SkipWithError(why.c_str());
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(size));
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_UpgradeSequence)->Arg(181'000)->Arg(2 * 1024 * 1024)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 2;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return g_failed ? 1 : 0;
}
