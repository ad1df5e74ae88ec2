// A line of stations on one PostgreSQL database against the same line in files, in real time on
// the simulated transmitter's timing model (1 MiB upgrade with a serial burn per unit):
//  - 8 stations x 8 units at once, each station with a state file and log of its own, then the
//    same 8 x 8 drawing from one batch of a database: goal, the database adds less than 1 % to a
//    unit's time; the latency of taking a number (median, 99th percentile) is printed;
//  - one station on the database with 64 units at once: goal, within 1.05 x the time of one unit
//    alone, host CPU per unit under 1 % of its wall time.
// The server is one of the benchmark's own (as the tests start it). `bench_station_db --smoke` (what
// ./test runs) makes every figure once with 2 stations x 2 units, 1 x 4 and a 64 KiB image: its
// figures mean nothing, it only shows that the benchmark still makes them.
#include "bench/StationLineBench.h"
#include "session/StreamTraceSink.h"
#include "station/DbLedger.h"
#include "station/FileLedger.h"
#include "tests/support/PgServer.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kImageSize = 1024 * 1024;
constexpr std::size_t kSmokeImageSize = 64 * 1024;

// Every number's taking, timed.
class TimedTakes {
public:
    void Add(double seconds)
    {
        std::lock_guard lock(m_lock);
        m_seconds.push_back(seconds);
    }
    // The q-th quantile, in milliseconds.
    double Milliseconds(double q)
    {
        std::lock_guard lock(m_lock);
        if (m_seconds.empty())
            return 0.0;
        std::sort(m_seconds.begin(), m_seconds.end());
        return m_seconds[static_cast<std::size_t>(q * static_cast<double>(m_seconds.size() - 1))] * 1000.0;
    }

private:
    std::mutex m_lock;
    std::vector<double> m_seconds;
};

// A ledger that times Take and passes everything on.
class TimingLedger final : public UnitLedger {
public:
    TimingLedger(UnitLedger& inner, TimedTakes& takes) : m_inner(inner), m_takes(takes) {}
    [[nodiscard]] bool Enabled() const override { return m_inner.Enabled(); }
    [[nodiscard]] std::string Offset() const override { return m_inner.Offset(); }
    [[nodiscard]] bool Reachable() const override { return m_inner.Reachable(); }
    void Maintain(StationObserver& observer) override { m_inner.Maintain(observer); }
    std::string RecoverInterrupted(StationObserver& observer, int exitCode) override
    {
        return m_inner.RecoverInterrupted(observer, exitCode);
    }
    SerialTake Take(const UnitInFlight& unit) override
    {
        const auto before = std::chrono::steady_clock::now();
        SerialTake take = m_inner.Take(unit);
        m_takes.Add(std::chrono::duration<double>(std::chrono::steady_clock::now() - before).count());
        return take;
    }
    EndKept End(const UnitRecord& record, std::int64_t ticket) override { return m_inner.End(record, ticket); }
    [[nodiscard]] bool RecordsDone(const std::string& serial, const std::string& sha256) const override
    {
        return m_inner.RecordsDone(serial, sha256);
    }

private:
    UnitLedger& m_inner;
    TimedTakes& m_takes;
};

struct Tally : StationObserver {
    void UnitEnded(const UnitRecord& record, bool) override
    {
        std::lock_guard lock(m_lock);
        seconds += record.seconds.value_or(0.0);
        done += record.outcome == "done";
        ++ended;
    }
    void Notice(std::string_view text) override
    {
        std::fprintf(stderr, "%.*s\n", static_cast<int>(text.size()), text.data());
    }
    std::mutex m_lock;
    double seconds = 0.0;
    int done = 0;
    int ended = 0;
};

struct Run {
    double wallSeconds = 0.0;
    double cpuSeconds = 0.0;
    double unitSeconds = 0.0;  // a unit's own time, on average
    int done = 0;
};

// Makes the ledger of station `index` (it lives until the station has ended).
using LedgerMaker = std::function<std::unique_ptr<UnitLedger>(int index)>;

// `stations` stations, each with `units` transmitters plugged in at once, each station polled on
// a thread of its own until its units have ended.
Run RunLine(const fs::path& folder, int stations, int units, const LedgerMaker& makeLedger)
{
    SteadyClock clock;
    const StationSetup setup = BenchStationSetup(folder);
    Tally tally;
    std::vector<std::unique_ptr<UnitLedger>> ledgers;
    for (int s = 0; s < stations; ++s)
        ledgers.push_back(makeLedger(s));

    const double cpuBefore = CpuSeconds();
    const auto before = std::chrono::steady_clock::now();
    std::vector<std::thread> threads;
    for (int s = 0; s < stations; ++s)
        threads.emplace_back([&, s] {
            SimConfig config;
            config.timing.enabled = true;
            PluggedUnits plugged(clock, config, units);
            NullTraceSink trace;
            Station station(setup, plugged.Platform(), clock, trace, *ledgers[static_cast<std::size_t>(s)], tally);
            station.RecoverInterrupted();
            PollUntilUnitsEnd(station);
        });
    for (std::thread& thread : threads)
        thread.join();
    Run result;
    result.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - before).count();
    result.cpuSeconds = CpuSeconds() - cpuBefore;
    result.done = tally.done;
    result.unitSeconds = tally.seconds / std::max(tally.ended, 1);
    return result;
}

// The ledgers of a line in files: a state file and a log for each station.
struct FileLine {
    explicit FileLine(const fs::path& folder) : m_folder(folder) {}
    std::unique_ptr<UnitLedger> Make(int index)
    {
        auto serials = std::make_unique<SerialAllocator>();
        auto log = std::make_unique<AuditLog>();
        const std::string name = "file-" + std::to_string(m_round) + "-" + std::to_string(index);
        serials->Open((m_folder / (name + ".ini")).string(),
                      {std::to_string(1000 + index * 100), std::string("1F0000")});
        log->Open((m_folder / (name + ".log")).string());
        auto ledger = std::make_unique<FileLedger>(*serials, *log);
        m_serials.push_back(std::move(serials));
        m_logs.push_back(std::move(log));
        return ledger;
    }
    fs::path m_folder;
    int m_round = 0;
    std::vector<std::unique_ptr<SerialAllocator>> m_serials;
    std::vector<std::unique_ptr<AuditLog>> m_logs;
};

// The ledgers of a line on one batch of a database, each with its own connection and spool.
struct DbLine {
    DbLine(const fs::path& folder, std::string name, std::string url, TimedTakes& takes)
        : m_folder(folder), m_name(std::move(name)), m_url(std::move(url)), m_takes(takes)
    {
    }
    std::unique_ptr<UnitLedger> Make(int index)
    {
        auto spool = std::make_unique<AuditLog>();
        spool->Open((m_folder / (m_name + "-" + std::to_string(index) + ".log")).string());
        auto ledger = std::make_unique<DbLedger>(*spool, m_clock);
        const DbLedger::Opened opened = ledger->Open(
            DbLedgerChoice{m_url, "bench", {std::string("1000"), std::string("1F0000")}, kSampleImageName, "bench"});
        if (!opened.error.empty())
            std::fprintf(stderr, "%s\n", opened.error.c_str());
        auto timed = std::make_unique<TimingLedger>(*ledger, m_takes);
        m_spools.push_back(std::move(spool));
        m_ledgers.push_back(std::move(ledger));
        return timed;
    }
    fs::path m_folder;
    std::string m_name;
    std::string m_url;
    TimedTakes& m_takes;
    SteadyClock m_clock;
    std::vector<std::unique_ptr<AuditLog>> m_spools;
    std::vector<std::unique_ptr<DbLedger>> m_ledgers;
};

void Print(const char* what, const Run& run, int units, double alone)
{
    std::printf("%-32s %6.2f s wall, %.3f x one unit, unit %.3f s, host CPU per unit %.4f s = %.3f %% of its time\n",
                what, run.wallSeconds, alone > 0 ? run.wallSeconds / alone : 0.0, run.unitSeconds,
                run.cpuSeconds / units, run.cpuSeconds / units / run.unitSeconds * 100.0);
}

}  // namespace

int main(int argc, char** argv)
{
    const bool smoke = argc == 2 && std::string_view(argv[1]) == "--smoke";
    if (argc > 1 && !smoke) {
        std::fprintf(stderr, "usage: bench_station_db [--smoke]\n");
        return 2;
    }
    // Stations x units of the line, and the units of the one station.
    const int line = smoke ? 2 : 8;
    const int many = smoke ? 4 : 64;
    const fs::path folder = fs::temp_directory_path() / ("ovov-station-db-bench-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    WriteSampleFiles(folder);
    WriteBytes(folder / kSampleImageName, MakeSampleImage(smoke ? kSmokeImageSize : kImageSize));
    PgServer server;
    if (!server.Error().empty() || !server.CreateDatabase("bench").empty()) {
        std::fprintf(stderr, "no database server: %s\n", server.Error().c_str());
        return 1;
    }
    const std::string url = server.Url("bench");
    TimedTakes takes;
    int status = 0;
    auto check = [&status](const Run& run, int units) {
        if (run.done != units) {
            std::printf("only %d of %d units ended well\n", run.done, units);
            status = 1;
        }
    };

    std::printf("station on a database: %s upgrade with a serial burn per unit, simulated transmitters in real time\n",
                smoke ? "64 KiB (a smoke run: no figure to keep)" : "1 MiB");
    FileLine files(folder);
    const Run alone = RunLine(folder, 1, 1, [&](int i) { return files.Make(i); });
    check(alone, 1);
    Print("1 station x 1 unit, files:", alone, 1, alone.wallSeconds);
    files.m_round = 1;
    const std::string lineName = std::to_string(line) + " stations x " + std::to_string(line) + " units, ";
    const Run inFiles = RunLine(folder, line, line, [&](int i) { return files.Make(i); });
    check(inFiles, line * line);
    Print((lineName + "files:").c_str(), inFiles, line * line, alone.wallSeconds);
    DbLine database(folder, "line-" + std::to_string(line) + "x" + std::to_string(line), url, takes);
    const Run onDb = RunLine(folder, line, line, [&](int i) { return database.Make(i); });
    check(onDb, line * line);
    Print((lineName + "database:").c_str(), onDb, line * line, alone.wallSeconds);
    std::printf(
        "the database adds %+.3f %% to a unit's time; taking a number: median %.2f ms, 99th percentile %.2f ms\n",
        (onDb.unitSeconds / inFiles.unitSeconds - 1.0) * 100.0, takes.Milliseconds(0.5), takes.Milliseconds(0.99));

    DbLine single(folder, "line-1x" + std::to_string(many), url, takes);
    const Run oneStation = RunLine(folder, 1, many, [&](int i) { return single.Make(i); });
    check(oneStation, many);
    Print(("1 station x " + std::to_string(many) + " units, database:").c_str(), oneStation, many, alone.wallSeconds);
    std::printf("goals: the database adds < 1 %% to a unit's time; 64 units at once <= 1.05 x one unit; host CPU per "
                "unit < 1 %% of its time\n");
    fs::remove_all(folder);
    return status;
}
