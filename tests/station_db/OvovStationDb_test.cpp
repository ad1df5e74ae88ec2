// ovov station --db as processes against a real server: three stations on one batch, a station
// killed during its upgrade and started again, two batches, a station with another image and a
// role without rights; and what station report says of it.
#include "cli/ExitCode.h"
#include "sim/SampleFiles.h"
#include "tests/cli/LiveProcess.h"
#include "tests/cli/RunProcess.h"
#include "tests/station_db/LineDatabase.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <memory>
#include <set>

namespace {

using Json = nlohmann::json;

// Runs the ovov program as real processes against a PostgreSQL database and checks what they
// print, how they exit and what rows they leave. Each test has a database and a temporary folder
// of its own, and every process started here works in that folder. A test starts stations with
// Station(), lets their units finish with WaitForEnds(), ends them with Stop(), then reads the
// tables through `db` or the program's own Report(). SetUpLine() has to come first wherever a
// process connects as ovov_station or ovov_report, since those roles have their rights from the
// GRANT block.
struct OvovStationDb : testing::Test {
    OvovStationDb() { WriteSampleFiles(folder.Path()); }

    // A station on `batch` with `units` simulated transmitters, on virtual time unless `realPace`.
    std::unique_ptr<LiveProcess> Station(const std::string& url, const std::string& batch, int units,
                                         std::vector<std::string> more = {}, bool realPace = false)
    {
        // Stations of one batch get the same log path, because it is built from the batch name
        // alone.
        std::vector<std::string> args{
            "--simulate", "--json", "station", "--simulate-units", std::to_string(units), "--db", url,
            "--batch",    batch,    "--log",   LogPath(batch)};
        // Put in front so that it stands with --simulate and --json, ahead of the word `station`;
        // `more` goes to the end, among the options of `station` itself.
        if (!realPace)
            args.insert(args.begin(), "--virtual-time");
        args.insert(args.end(), more.begin(), more.end());
        return std::make_unique<LiveProcess>(OVOV_BINARY, args, folder.Path().string());
    }
    ProcessResult Run(std::vector<std::string> args) const
    {
        return RunProcess(OVOV_BINARY, args, folder.Path().string());
    }
    // The default user can read only after SetUpLine(); a test that skips the grants has to pass
    // another role.
    Json Report(const std::vector<std::string>& more = {}, const std::string& user = "ovov_report") const
    {
        std::vector<std::string> args{"station", "report", "--json", "--db", db.Url(user)};
        args.insert(args.end(), more.begin(), more.end());
        const ProcessResult report = Run(args);
        // EXPECT and not ASSERT, because a fatal assertion can't be used in a function that
        // returns a value.
        EXPECT_EQ(report.exitCode, kExitDone) << report.err;
        // With exceptions off, output that isn't JSON gives a discarded value here instead of
        // throwing.
        return Json::parse(report.out, nullptr, false);
    }
    // The tables made by the owner, and the GRANT block of docs/production-line.md.
    void SetUpLine() const
    {
        // The owner's report makes the tables as a side effect of connecting, so it has to run
        // before Grant(), whose statements need them to exist.
        const ProcessResult made = Run({"station", "report", "--db", db.Url("ovov_owner")});
        ASSERT_EQ(made.exitCode, kExitDone) << made.err;
        EXPECT_EQ(made.out, "No batch yet.\n");
        ASSERT_EQ(db.Grant(), "");
    }
    std::string LogPath(const std::string& name) const { return (folder.Path() / (name + ".log")).string(); }
    static void WaitForEnds(LiveProcess& station, int units)
    {
        // One wait for each unit, which relies on every wait moving on past the line it matched. A
        // failed ASSERT leaves this helper only; the calling test goes on.
        for (int ended = 0; ended < units; ++ended)
            ASSERT_TRUE(station.WaitForLineWith("\"state\":\"ended\"")) << station.Err();
    }
    static int Stop(LiveProcess& station)
    {
        // SIGTERM asks for an orderly end, so the exit code can be checked. A station ended by a
        // signal has no exit code and gives -1, which no real exit status (0 to 255) can equal.
        station.Signal(SIGTERM);
        const int status = station.Wait();
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    LineDatabase db;
    TempFolder folder;
};

// All three are started alike, at once: the first to get there begins the batch, the others join
// it (the number the batch began with is no step back).
TEST_F(OvovStationDb, ThreeStationsWithFourUnitsEachDrawTwelveNumbersFromOneBatch)
{
    SetUpLine();
    const std::string url = LineServer().UrlWithPassword(db.Name(), "ovov_station", "s3cret");
    std::vector<std::unique_ptr<LiveProcess>> stations;
    // All three are started before any is waited for, so that they compete for the batch; waiting
    // inside this loop would run them one after another.
    for (int i = 0; i < 3; ++i)
        stations.push_back(Station(url, "line", 4, {"--serial", "100", "--serial-offset", "1F0000"}));
    for (auto& station : stations) {
        WaitForEnds(*station, 4);
        EXPECT_EQ(Stop(*station), kExitDone) << station->Err();
        // The password in the URL is not shown, and the user is told where else to keep it.
        const std::vector<std::string> seen = station->SeenLines();
        // Fatal, because front() on an empty vector is undefined; the warning has to be the very
        // first line.
        ASSERT_FALSE(seen.empty());
        const std::string& warning = seen.front();
        EXPECT_NE(warning.find("\"event\":\"warning\""), std::string::npos) << warning;
        for (const char* way : {"~/.pgpass", "PGPASSWORD", "service file"})
            EXPECT_NE(warning.find(way), std::string::npos) << warning;
        const auto waiting = std::find_if(seen.begin(), seen.end(), [](const std::string& line) {
            return line.find("\"state\":\"waiting\"") != std::string::npos;
        });
        ASSERT_NE(waiting, seen.end());
        // The @ directly after the user name shows that the password was cut out of the URL and
        // the rest kept.
        EXPECT_NE(waiting->find("\"database\":\"postgresql://ovov_station@/"), std::string::npos) << *waiting;
        for (const std::string& text : station->SeenLines())
            EXPECT_EQ(text.find("s3cret"), std::string::npos) << text;
        EXPECT_EQ(station->Err().find("s3cret"), std::string::npos) << station->Err();
    }
    // A missing log and an empty one both pass; exists() is asked first because file_size() throws
    // for a missing file.
    EXPECT_FALSE(std::filesystem::exists(LogPath("line")) && std::filesystem::file_size(LogPath("line")) > 0)
        << "with the database within reach nothing waits in the log";

    // Serials are stored as numbers and compared here in hex: 100 is 256 and 10B is 267, twelve in
    // a row. The full list would show a gap as well as a repeat.
    EXPECT_EQ(
        db.Column("SELECT upper(to_hex(serial)) FROM ovov.units WHERE outcome = 'done' ORDER BY serial"),
        (std::vector<std::string>{"100", "101", "102", "103", "104", "105", "106", "107", "108", "109", "10A", "10B"}));
    const Json report = Report({"--batch", "line"});
    ASSERT_EQ(report["batches"].size(), 1u) << report.dump();
    const Json& batch = report["batches"][0];
    EXPECT_EQ(batch["done"], 12);
    EXPECT_EQ(batch["failed"], 0);
    EXPECT_EQ(batch["interrupted"], 0);
    EXPECT_EQ(batch["serial_first"], "100");
    EXPECT_EQ(batch["serial_last"], "10B");
    EXPECT_EQ(batch["taken_not_burnt"], 0);
    EXPECT_EQ(batch["duplicates"], 0);
    EXPECT_GT(batch["units_per_hour"].get<double>(), 0.0);
    ASSERT_EQ(batch["stations"].size(), 3u);
    for (const Json& station : batch["stations"]) {
        EXPECT_EQ(station["done"], 4) << station.dump();
        EXPECT_EQ(station["ended"], true);
    }
    const ProcessResult csv = Run({"station", "report", "--csv", "--db", db.Url("ovov_report")});
    EXPECT_EQ(std::count(csv.out.begin(), csv.out.end(), '\n'), 5) << csv.out;
}

// Serializable isolation makes the server roll back one of two stations that touch the batch's row
// at once: the stations, started together, retry and all end well, with distinct numbers.
TEST_F(OvovStationDb, ThreeStationsOnASerializableDatabaseRetryAndEndWithDistinctNumbers)
{
    SetUpLine();
    // The setting holds only for sessions opened later, so it has to be made before the stations
    // connect.
    ASSERT_EQ(db.Exec("ALTER DATABASE \"" + db.Name() + "\" SET default_transaction_isolation = 'serializable'"), "");
    std::vector<std::unique_ptr<LiveProcess>> stations;
    for (int i = 0; i < 3; ++i)
        stations.push_back(Station(db.Url("ovov_station"), "s", 4, {"--serial", "100", "--serial-offset", "1F0000"}));
    for (auto& station : stations) {
        WaitForEnds(*station, 4);
        EXPECT_EQ(Stop(*station), kExitDone) << station->Err();
        for (const std::string& line : station->SeenLines()) {
            // Whether two stations collide depends on timing, so a retry isn't demanded; if one is
            // reported, it has to be a database event.
            if (line.find("\"retrying\":true") != std::string::npos) {
                EXPECT_NE(line.find("\"event\":\"database\""), std::string::npos) << line;
            }
        }
    }
    // A number used twice would make the two counts differ, for example "11 12".
    EXPECT_EQ(db.Value("SELECT count(DISTINCT serial) || ' ' || count(*) FROM ovov.units WHERE outcome = 'done'"),
              "12 12");
    // Taken over units of any outcome: twelve distinct numbers between 256 and 267 leave no gap,
    // so a retried transaction used up no number.
    EXPECT_EQ(db.Value("SELECT upper(to_hex(min(serial))) || '-' || upper(to_hex(max(serial))) FROM ovov.units"),
              "100-10B");
    EXPECT_EQ(Report({"--batch", "s"})["batches"][0]["duplicates"], 0);
}

// Killed while its unit is being programmed: the station started again on this computer (or the
// one beside it, whichever looks first) finds the unit's station gone and records the unit as
// interrupted; its number is never taken again, and the station beside goes on untouched.
TEST_F(OvovStationDb, AStationKilledDuringItsUpgradeLeavesItsUnitInterruptedAndItsNumberUnused)
{
    const std::string url = db.Url();
    std::unique_ptr<LiveProcess> beside = Station(url, "k", 1, {"--serial", "100", "--serial-offset", "1F0000"});
    // The first station has to finish its unit before the next one starts; that fixes 100 as its
    // number and 101 as the number of the station to be killed.
    WaitForEnds(*beside, 1);
    // Real pace keeps the unit in progress long enough for the kill to land in the middle of it.
    std::unique_ptr<LiveProcess> killed = Station(url, "k", 1, {}, /*realPace=*/true);
    // Waiting for the serial and then for progress makes sure the number is taken and the
    // programming has begun.
    ASSERT_TRUE(killed->WaitForLineWith("\"event\":\"serial\"")) << killed->Err();
    ASSERT_TRUE(killed->WaitForLineWith("\"event\":\"progress\"")) << killed->Err();
    // SIGKILL can't be caught, so the station has no chance to record an end itself. Wait()
    // returns once the process is gone, before the next station looks for it.
    killed->Signal(SIGKILL);
    killed->Wait();

    std::unique_ptr<LiveProcess> again = Station(url, "k", 2);
    ASSERT_TRUE(again->WaitForLineWith("\"state\":\"waiting\"")) << again->Err();
    // 257 is hex 101, the killed station's number.
    EXPECT_EQ(db.Value("SELECT outcome FROM ovov.units WHERE serial = 257"), "interrupted")
        << "recorded by the time a station has started";
    WaitForEnds(*again, 2);
    EXPECT_EQ(Stop(*again), kExitDone) << again->Err();
    EXPECT_EQ(Stop(*beside), kExitDone) << beside->Err();

    EXPECT_EQ(db.Column("SELECT upper(to_hex(serial)) || ' ' || outcome FROM ovov.units ORDER BY serial"),
              (std::vector<std::string>{"100 done", "101 interrupted", "102 done", "103 done"}));
    const std::string interrupted = db.Value("SELECT messages FROM ovov.units WHERE serial = 257");
    EXPECT_NE(interrupted.find("Its station stopped before this unit ended"), std::string::npos) << interrupted;
    // Read as postgres, since this test never runs the GRANT block for ovov_report.
    const Json report = Report({}, "postgres");
    const Json& batch = report["batches"][0];
    EXPECT_EQ(batch["interrupted"], 1);
    EXPECT_EQ(batch["taken_not_burnt"], 1) << "nobody knows the interrupted unit carries its number";
    EXPECT_EQ(batch["duplicates"], 0);
}

TEST_F(OvovStationDb, TwoBatchesOneDatabaseAnotherImageRefusedAndARoleWithoutRightsNamed)
{
    SetUpLine();
    const std::string url = db.Url("ovov_station");
    // One station after the other, each stopped before the next batch starts. Both begin at 100,
    // so both end at 102 and the same three numbers stand in each batch.
    for (const char* batch : {"a", "b"}) {
        std::unique_ptr<LiveProcess> station = Station(url, batch, 3, {"--serial", "100"});
        WaitForEnds(*station, 3);
        EXPECT_EQ(Stop(*station), kExitDone) << station->Err();
    }
    const Json report = Report();
    ASSERT_EQ(report["batches"].size(), 2u);
    for (const Json& batch : report["batches"]) {
        EXPECT_EQ(batch["done"], 3) << batch.dump();
        EXPECT_EQ(batch["serial_first"], "100");
        EXPECT_EQ(batch["serial_last"], "102");
        EXPECT_EQ(batch["duplicates"], 0) << "each batch is a sequence of its own";
    }

    // Same name, other bytes.
    const auto other = folder.Path() / "other";
    std::filesystem::create_directories(other);
    WriteSampleFiles(other);
    // The temporary stream is closed at the end of this statement, so the changed bytes are in the
    // file before the station reads it.
    std::ofstream(other / kSampleImageName, std::ios::app) << "changed";
    const ProcessResult refused = Run({"--simulate", "--virtual-time", "station", (other / kSampleImageName).string(),
                                       "--db", url, "--batch", "a", "--log", LogPath("a")});
    EXPECT_EQ(refused.exitCode, kExitRefused) << refused.err;
    EXPECT_NE(refused.err.find("every station of a batch programs the same image"), std::string::npos) << refused.err;

    const ProcessResult nothing = Run({"--simulate", "--virtual-time", "station", "--db", db.Url("ovov_nobody"),
                                       "--batch", "a", "--log", LogPath("a")});
    EXPECT_EQ(nothing.exitCode, kExitFailed);
    EXPECT_NE(nothing.err.find("the role \"ovov_nobody\" lacks USAGE on schema ovov"), std::string::npos)
        << nothing.err;
    // Second step for the same role: with the schema open and the tables readable, the message has
    // to move on from USAGE to the functions that a station must execute.
    ASSERT_EQ(
        db.Exec("GRANT USAGE ON SCHEMA ovov TO ovov_nobody; GRANT SELECT ON ALL TABLES IN SCHEMA ovov TO ovov_nobody"),
        "");
    const ProcessResult readOnly = Run({"--simulate", "--virtual-time", "station", "--db", db.Url("ovov_nobody"),
                                        "--batch", "a", "--log", LogPath("a")});
    EXPECT_EQ(readOnly.exitCode, kExitFailed);
    EXPECT_NE(readOnly.err.find("lacks EXECUTE on ovov.begin_batch, EXECUTE on ovov.end_gone_stations"),
              std::string::npos)
        << readOnly.err;
    // The two rows are the stations of batches a and b from the loop above; the three runs that
    // failed after them added none.
    EXPECT_EQ(db.Value("SELECT count(*) FROM ovov.stations"), "2") << "no refused station was registered";
}

}  // namespace
