// The line's ledger in PostgreSQL, in-process against a real server: numbers taken by several
// stations at once, a batch joined only when the stations agree, a station that stopped beating,
// the database going away during a run, the tables made once, and the rights of docs/production-line.md.
#include "station/DatabaseText.h"
#include "station/DbLedger.h"
#include "station/EndSpool.h"
#include "station/FileDigest.h"
#include "station/LineReport.h"
#include "station/LineSchema.h"
#include "tests/station/StationRig.h"
#include "tests/station_db/LineDatabase.h"

#include <gtest/gtest.h>

#include <fstream>
#include <mutex>
#include <set>
#include <thread>

namespace {

constexpr const char* kImage = "TX_Zarn_Can_V1010.bin";
constexpr const char* kSha = "5d41402abc4b2a76b9719d911017c592";

DbLedgerChoice Choice(const LineDatabase& db, std::optional<std::string> serial = std::nullopt,
                      std::optional<std::string> offset = std::nullopt)
{
    return DbLedgerChoice{db.Url(), "b", {std::move(serial), std::move(offset)}, kImage, kSha};
}

UnitInFlight UnitAt(const std::string& port)
{
    return UnitInFlight{{}, {}, port, "SIM0001", "2024-05-01T12:00:00.000Z", "/img/" + std::string(kImage), kSha};
}

UnitRecord DoneRecord(const std::string& port, const SerialTaken& taken)
{
    UnitRecord record;
    record.port = port;
    record.start = "2024-05-01T12:00:00.000Z";
    record.end = "2024-05-01T12:00:15.000Z";
    record.image = "/img/" + std::string(kImage);
    record.sha256 = kSha;
    record.serial = SerialText(taken.number);
    record.serialOffset = taken.offset;
    record.serialBurnt = true;
    record.outcome = "done";
    record.exitCode = 0;
    record.seconds = 15.0;
    return record;
}

// A ledger with its spool in a folder of its own.
struct LedgerRig {
    LedgerRig() { EXPECT_EQ(spool.Open((folder.Path() / "station.log").string()), 0); }
    TempFolder folder;
    AuditLog spool;
    VirtualClock keepClock;  // Maintain's: stands still, so only the tests' own Keep calls beat
    RecordingObserver told;  // hears of retries
    DbLedger ledger{spool, keepClock, &told};
};

// Ends the server's side of every station's connection to `db`, and waits until it has gone.
void DropStationConnections(const LineDatabase& db)
{
    EXPECT_EQ(db.Exec("SELECT pg_terminate_backend(pid, 10000) FROM pg_stat_activity "
                      "WHERE datname = current_database() AND application_name = 'ovov station'"),
              "");
}

// Waits, with a generous limit, until a station's statement waits for a lock.
bool StationWaitsForALock(const LineDatabase& db)
{
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < limit) {
        if (db.Value("SELECT count(*) FROM pg_stat_activity WHERE datname = current_database() "
                     "AND application_name = 'ovov station' AND wait_event_type = 'Lock'") != "0")
            return true;
        std::this_thread::yield();
    }
    return false;
}

// Another transaction updates the batch's row while a take waits for it: under serializable
// isolation the take is rolled back (40001) and taken again.
SerialTake TakeAgainstAConcurrentUpdate(const LineDatabase& db, DbLedger& ledger, const std::string& port)
{
    PgConnection other;
    EXPECT_EQ(other.Connect(db.Url()), "");
    EXPECT_TRUE(other.Exec("BEGIN").Ok());
    EXPECT_TRUE(other.Exec("UPDATE ovov.batches SET next_serial = next_serial WHERE name = 'b'").Ok());
    SerialTake take;
    std::thread taking([&] { take = ledger.Take(UnitAt(port)); });
    EXPECT_TRUE(StationWaitsForALock(db));
    EXPECT_TRUE(other.Exec("COMMIT").Ok());
    taking.join();
    return take;
}

TEST(DbLedger, StationsTakingNumbersAtOnceNeverGetTheSameOne)
{
    LineDatabase db;
    LedgerRig first, second;
    ASSERT_EQ(first.ledger.Open(Choice(db, "100", "1F0000")).error, "");
    ASSERT_EQ(second.ledger.Open(Choice(db)).error, "") << "the second joins the batch the first began";
    EXPECT_EQ(second.ledger.Offset(), "1F0000");

    constexpr int kThreads = 4;
    constexpr int kTakes = 10;
    std::mutex lock;
    std::vector<std::uint32_t> numbers;
    std::vector<std::thread> threads;
    for (DbLedger* ledger : {&first.ledger, &second.ledger})
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&, ledger, t] {
                for (int i = 0; i < kTakes; ++i) {
                    const SerialTake take = ledger->Take(UnitAt("1-" + std::to_string(t)));
                    ASSERT_TRUE(take.taken) << take.error;
                    EXPECT_EQ(ledger->End(DoneRecord("1-" + std::to_string(t), *take.taken), take.taken->ticket).notice,
                              "");
                    std::lock_guard guard(lock);
                    numbers.push_back(take.taken->number);
                }
            });
    for (std::thread& thread : threads)
        thread.join();

    const std::set<std::uint32_t> distinct(numbers.begin(), numbers.end());
    EXPECT_EQ(distinct.size(), numbers.size());
    EXPECT_EQ(*distinct.begin(), 0x100u);
    EXPECT_EQ(*distinct.rbegin(), 0x100u + 2 * kThreads * kTakes - 1) << "no number left out";
    EXPECT_EQ(db.Value("SELECT count(*) FROM ovov.units WHERE outcome = 'done' AND end_recorded"),
              std::to_string(2 * kThreads * kTakes));
    EXPECT_EQ(db.Value("SELECT to_hex(next_serial) FROM ovov.batches"), "150");
    EXPECT_TRUE(first.ledger.RecordsDone("100", kSha));
    EXPECT_FALSE(first.ledger.RecordsDone("100", "another image"));
}

// One after another on one batch: each row says what a station asked and what it got.
TEST(DbLedger, ABatchIsJoinedOnlyWhenTheStationAgreesWithIt)
{
    LineDatabase db;
    LedgerRig founder;
    ASSERT_EQ(founder.ledger.Open(Choice(db, "100", "1F0000")).error, "");
    ASSERT_TRUE(founder.ledger.Take(UnitAt("1-1")).taken);  // the next number is 101 now

    struct Case {
        const char* what;
        DbLedgerChoice choice;
        DbLedger::Refusal refusal;
        const char* errorHas;
        const char* nextAfter;
    };
    auto with = [&](std::optional<std::string> serial, bool rewind = false, std::string image = kImage,
                    std::string sha = kSha, std::optional<std::string> offset = std::nullopt, std::string batch = "b") {
        DbLedgerChoice choice{db.Url(), batch, {std::move(serial), std::move(offset), rewind}, image, sha};
        return choice;
    };
    const std::vector<Case> cases = {
        {"no number: joins", with(std::nullopt), DbLedger::Refusal::None, "", "101"},
        {"the batch's first number: joins as it is", with("100"), DbLedger::Refusal::None, "", "101"},
        {"the offset it has, written otherwise", with(std::nullopt, false, kImage, kSha, "0x1f0000"),
         DbLedger::Refusal::None, "", "101"},
        {"another image", with(std::nullopt, false, "TX_Zarn_Can_V1020.bin"), DbLedger::Refusal::Refused,
         "every station of a batch programs the same image", "101"},
        {"the same name, other bytes", with(std::nullopt, false, kImage, "ff"), DbLedger::Refusal::Refused,
         "SHA-256 ff", "101"},
        {"another offset", with(std::nullopt, false, kImage, kSha, "2000"), DbLedger::Refusal::Refused,
         "at offset 1F0000, not 2000", "101"},
        {"a number below the next one", with("FF"), DbLedger::Refusal::Refused, "numbers only go forward", "101"},
        {"a number further on moves the batch forward", with("200"), DbLedger::Refusal::None, "", "200"},
        {"back, with --serial-rewind", with("180", true), DbLedger::Refusal::None, "", "180"},
        {"no batch of that name and no number", with(std::nullopt, false, kImage, kSha, std::nullopt, "other"),
         DbLedger::Refusal::Usage, "there is no batch \"other\" yet", "180"},
        {"no hexadecimal number", with("12G"), DbLedger::Refusal::Usage, "--serial needs a hexadecimal number", "180"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LedgerRig station;
        const DbLedger::Opened opened = station.ledger.Open(c.choice);
        EXPECT_EQ(opened.refusal, c.refusal) << opened.error;
        EXPECT_NE(opened.error.find(c.errorHas), std::string::npos) << opened.error;
        EXPECT_EQ(db.Value("SELECT upper(to_hex(next_serial)) FROM ovov.batches WHERE name = 'b'"), c.nextAfter);
        if (opened.refusal != DbLedger::Refusal::None) {
            EXPECT_EQ(station.ledger.StationId(), 0) << "a station refused is not registered";
        }
    }
    EXPECT_EQ(db.Value("SELECT from_serial || '>' || to_serial FROM ovov.serial_rewinds"),
              std::to_string(0x200) + ">" + std::to_string(0x180));
    EXPECT_EQ(db.Value("SELECT round FROM ovov.batches"), "1") << "numbers after a rewind are of a round of their own";
}

// A station that stopped beating: the next one that looks marks its unit interrupted and never
// hands its number out again; should its end still come, the end wins.
TEST(DbLedger, AUnitOfAStationThatStoppedBeatingIsInterruptedAndItsNumberNotReused)
{
    LineDatabase db;
    LedgerRig silent, looking;
    ASSERT_EQ(silent.ledger.Open(Choice(db, "100", "1F0000")).error, "");
    ASSERT_EQ(looking.ledger.Open(Choice(db)).error, "");
    const SerialTake inFlight = silent.ledger.Take(UnitAt("1-1"));
    ASSERT_TRUE(inFlight.taken);
    RecordingObserver observer;
    looking.ledger.Keep(observer);
    EXPECT_TRUE(observer.Notices().empty()) << "a station that beats is left alone";

    ASSERT_EQ(db.Exec("UPDATE ovov.stations SET heartbeat = now() - interval '31 seconds' WHERE id = " +
                      std::to_string(silent.ledger.StationId())),
              "");
    looking.ledger.Keep(observer);
    ASSERT_EQ(observer.Notices().size(), 1u);
    EXPECT_NE(observer.Notices()[0].find("serial number 100 of batch b did not end under its station"),
              std::string::npos)
        << observer.Notices()[0];
    EXPECT_EQ(db.Value("SELECT outcome FROM ovov.units WHERE serial = 256"), "interrupted");
    const SerialTake next = looking.ledger.Take(UnitAt("1-2"));
    ASSERT_TRUE(next.taken);
    EXPECT_EQ(next.taken->number, 0x101u);

    EXPECT_TRUE(silent.ledger.End(DoneRecord("1-1", *inFlight.taken), inFlight.taken->ticket).kept);
    EXPECT_EQ(db.Value("SELECT outcome FROM ovov.units WHERE serial = 256"), "done") << "the unit's own end wins";
    looking.ledger.Keep(observer);
    EXPECT_EQ(observer.Notices().size(), 1u) << "marked once";
}

// The database goes away while a unit runs: its end waits in the local log, no new unit is taken
// (none could take a number), and once the database is back the end is written once and units
// are taken again.
TEST(DbLedger, TheDatabaseRestartedDuringARunLosesNoEndAndHandsOutNoNumberTwice)
{
    LineDatabase db;
    StationRig rig;
    rig.Transmitter(1)->Unplug();
    AuditLog spool;
    ASSERT_EQ(spool.Open(rig.LogPath()), 0);
    VirtualClock keepClock;
    DbLedger ledger(spool, keepClock);
    struct StationFirst {
        StationRig& rig;
        ~StationFirst() { rig.station.reset(); }  // the station goes before the ledger it uses
    } stationFirst{rig};
    ASSERT_EQ(ledger.Open(Choice(db, "100", StationRig::kOffset)).error, "");
    // Stopped on the unit's own thread once it has its number: it goes on only once the server is down.
    std::once_flag stopped;
    rig.clock.OnSleep([&](VirtualClock::TimePoint) {
        if (!rig.observer.Serials().empty())
            std::call_once(stopped, [] { LineServer().Stop(); });
    });
    rig.station.emplace(rig.setup, rig.platform, rig.clock, rig.trace, ledger, rig.observer);
    ASSERT_EQ(rig.station->RecoverInterrupted(), "");
    rig.PollUntilIdle();
    rig.clock.OnSleep({});

    ASSERT_EQ(rig.observer.Ended().size(), 1u);
    EXPECT_EQ(rig.observer.Ended()[0].outcome, "done") << "the unit went on without the database";
    EXPECT_EQ(rig.observer.Reachability(), std::vector<bool>{false});
    ASSERT_EQ(rig.LogLines().size(), 1u) << "its end waits in the log";
    EXPECT_EQ(rig.LogLines()[0]["serial"], "100");
    const SerialTake none = ledger.Take(UnitAt("1-9"));
    EXPECT_FALSE(none.taken);
    EXPECT_TRUE(none.unavailable) << "the unit may wait for the database";
    EXPECT_EQ(none.error, "database unreachable: no serial number was taken");

    rig.Transmitter(0)->Unplug();
    rig.Transmitter(1)->Plug();
    for (int i = 0; i < 3; ++i)
        rig.station->Poll();
    EXPECT_EQ(rig.observer.Started().size(), 1u) << "no new unit while no number can be taken";

    ASSERT_TRUE(LineServer().Start()) << LineServer().Error();
    ledger.Keep(rig.observer);
    ledger.Keep(rig.observer);
    rig.PollUntilIdle();
    EXPECT_EQ(rig.observer.Reachability(), (std::vector<bool>{false, true}));
    ASSERT_EQ(rig.observer.Ended().size(), 2u) << "taken again once the database is back";

    EXPECT_EQ(db.Column("SELECT to_hex(serial) || ' ' || outcome FROM ovov.units ORDER BY serial"),
              (std::vector<std::string>{"100 done", "101 done"}));
    EXPECT_EQ(db.Value("SELECT count(*) FROM ovov.units WHERE NOT end_recorded"), "0");
    const std::vector<nlohmann::json> lines = rig.LogLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1].value("event", ""), "spool-stored") << "the end written, once";
    const std::vector<std::string> notices = rig.observer.Notices();
    EXPECT_EQ(
        std::count_if(notices.begin(), notices.end(),
                      [](const std::string& n) { return n.find("written to the database") != std::string::npos; }),
        1);
}

// What a database client retries: a serialization failure (rolled back by the server), and a
// connection the server ended between two statements. Each is retried after a pause on the
// ledger's clock, told once per episode; no number is skipped or taken twice, an end is written once.
TEST(DbLedger, ASerializationFailureAndALostConnectionAreRetriedAndToldOncePerEpisode)
{
    LineDatabase db;
    ASSERT_EQ(db.Exec("ALTER DATABASE \"" + db.Name() + "\" SET default_transaction_isolation = 'serializable'"), "");
    LedgerRig station;
    ASSERT_EQ(station.ledger.Open(Choice(db, "100", "1F0000")).error, "");

    const SerialTake first = TakeAgainstAConcurrentUpdate(db, station.ledger, "1-1");
    ASSERT_TRUE(first.taken) << first.error;
    EXPECT_EQ(first.taken->number, 0x100u);
    ASSERT_EQ(station.told.Retries().size(), 1u);
    EXPECT_NE(station.told.Retries()[0].find("could not serialize access"), std::string::npos)
        << station.told.Retries()[0];
    ASSERT_FALSE(station.keepClock.Sleeps().empty()) << "the pause went through the ledger's clock";
    for (const Clock::Duration pause : station.keepClock.Sleeps())
        EXPECT_LE(pause, DbLedger::kLongestBackOff);

    DropStationConnections(db);
    const EndKept kept = station.ledger.End(DoneRecord("1-1", *first.taken), first.taken->ticket);
    EXPECT_TRUE(kept.kept);
    EXPECT_EQ(kept.notice, "") << "written after the connection was made again, not spooled";
    DropStationConnections(db);
    const SerialTake second = station.ledger.Take(UnitAt("1-2"));
    ASSERT_TRUE(second.taken) << second.error;
    EXPECT_EQ(second.taken->number, 0x101u);
    EXPECT_TRUE(station.ledger.Reachable());
    EXPECT_EQ(station.told.Retries().size(), 1u) << "one episode, told once";

    station.keepClock.Advance(DbLedger::kEpisode + std::chrono::seconds(1));
    const SerialTake third = TakeAgainstAConcurrentUpdate(db, station.ledger, "1-3");
    ASSERT_TRUE(third.taken) << third.error;
    EXPECT_EQ(third.taken->number, 0x102u);
    EXPECT_EQ(station.told.Retries().size(), 2u) << "a new episode is told again";

    EXPECT_EQ(
        db.Column("SELECT to_hex(serial) || ' ' || outcome || ' ' || end_recorded FROM ovov.units ORDER BY serial"),
        (std::vector<std::string>{"100 done true", "101 in-flight false", "102 in-flight false"}));
    EXPECT_EQ(db.Value("SELECT to_hex(next_serial) FROM ovov.batches"), "103");
}

// The server ends the station's connection again and again during a run: the units go on, each
// with a number of its own, and nothing waits for the database.
TEST(DbLedger, AStationWhoseConnectionTheServerEndsDuringARunGoesOn)
{
    LineDatabase db;
    StationRig rig;
    rig.Transmitter(2);
    AuditLog spool;
    ASSERT_EQ(spool.Open(rig.LogPath()), 0);
    VirtualClock keepClock;
    RecordingObserver told;
    DbLedger ledger(spool, keepClock, &told);
    struct StationFirst {
        StationRig& rig;
        ~StationFirst() { rig.station.reset(); }
    } stationFirst{rig};
    ASSERT_EQ(ledger.Open(Choice(db, "100", StationRig::kOffset)).error, "");
    // Each time a unit has its number, on that unit's thread: the next statement finds the connection gone.
    std::mutex lock;
    std::size_t dropped = 0;
    rig.clock.OnSleep([&](VirtualClock::TimePoint) {
        std::lock_guard guard(lock);
        if (rig.observer.Serials().size() > dropped) {
            ++dropped;
            DropStationConnections(db);
        }
    });
    rig.station.emplace(rig.setup, rig.platform, rig.clock, rig.trace, ledger, rig.observer);
    ASSERT_EQ(rig.station->RecoverInterrupted(), "");
    rig.PollUntilIdle();
    rig.clock.OnSleep({});

    ASSERT_EQ(rig.observer.Ended().size(), 3u);
    for (const UnitRecord& record : rig.observer.Ended())
        EXPECT_EQ(record.outcome, "done") << record.port;
    EXPECT_EQ(dropped, 3u);
    EXPECT_TRUE(rig.observer.Reachability().empty()) << "never out of reach";
    EXPECT_EQ(told.Retries().size(), 1u);
    EXPECT_EQ(db.Column("SELECT to_hex(serial) || ' ' || outcome FROM ovov.units ORDER BY serial"),
              (std::vector<std::string>{"100 done", "101 done", "102 done"}));
    EXPECT_EQ(db.Value("SELECT count(*) FROM ovov.units WHERE NOT end_recorded"), "0");
    EXPECT_TRUE(rig.LogLines().empty()) << "no end waited in the spool";
}

// A spooled end this ovov cannot read (a field of another type) stops nothing: the station starts,
// says which line it passed over, and leaves it in the file; the readable end beside it is written.
TEST(DbLedger, AnUnreadableSpoolLineIsPassedOverNamedAndKept)
{
    LineDatabase db;
    LedgerRig earlier;
    ASSERT_EQ(earlier.ledger.Open(Choice(db, "100", "1F0000")).error, "");
    const SerialTake take = earlier.ledger.Take(UnitAt("1-1"));
    ASSERT_TRUE(take.taken);
    const std::string line = db.Value("SELECT line FROM ovov.schema_version");
    const std::string unreadable =
        R"({"port":"1-2","start":"2024-05-01T12:00:00.000Z","outcome":"done","spool":{"line":")" + line +
        R"(","batch":"b","station":"1","unit":0,"key":"end-x"}})";
    ASSERT_TRUE(earlier.spool.Append(unreadable));
    LineServer().Stop();  // the earlier station's end waits in the spool
    EXPECT_NE(earlier.ledger.End(DoneRecord("1-1", *take.taken), take.taken->ticket).notice.find("waits in"),
              std::string::npos);
    ASSERT_TRUE(LineServer().Start()) << LineServer().Error();

    AuditLog spool;
    ASSERT_EQ(spool.Open((earlier.folder.Path() / "station.log").string()), 0);
    VirtualClock clock;
    DbLedger again(spool, clock);
    ASSERT_EQ(again.Open(Choice(db)).error, "");
    RecordingObserver observer;
    ASSERT_EQ(again.RecoverInterrupted(observer, 1), "");
    const std::vector<std::string> notices = observer.Notices();
    ASSERT_EQ(notices.size(), 2u) << testing::PrintToString(notices);
    EXPECT_NE(notices[0].find("station.log: line 1 holds a unit's end this ovov cannot read"), std::string::npos)
        << notices[0];
    EXPECT_NE(notices[1].find("1 unit end kept in"), std::string::npos) << notices[1];
    EXPECT_EQ(db.Value("SELECT outcome || ' ' || end_recorded FROM ovov.units"), "done true");
    std::ifstream file(spool.Path());
    std::string first;
    std::getline(file, first);
    EXPECT_EQ(first, unreadable) << "kept as it was";
}

// A station ends while ends wait in its spool: they are written if the database can be reached
// then; otherwise it says how many stay and where.
TEST(DbLedger, AStationThatEndsWritesTheEndsItSpooledOrSaysWhereTheyStay)
{
    LineDatabase db;
    for (const bool back : {true, false}) {
        SCOPED_TRACE(back ? "the database is back" : "the database stays away");
        LedgerRig station;
        ASSERT_EQ(station.ledger.Open(Choice(db, "100", "1F0000")).error, "");
        const SerialTake take = station.ledger.Take(UnitAt("1-1"));
        ASSERT_TRUE(take.taken);
        LineServer().Stop();
        const EndKept kept = station.ledger.End(DoneRecord("1-1", *take.taken), take.taken->ticket);
        EXPECT_TRUE(kept.kept);
        EXPECT_NE(kept.notice.find("waits in"), std::string::npos) << kept.notice;
        if (back) {
            ASSERT_TRUE(LineServer().Start()) << LineServer().Error();
        }
        RecordingObserver observer;
        station.ledger.Close(observer);
        const std::vector<std::string> notices = observer.Notices();
        ASSERT_EQ(notices.size(), 1u) << testing::PrintToString(notices);
        if (back) {
            EXPECT_NE(notices[0].find("1 unit end kept in"), std::string::npos) << notices[0];
        } else {
            EXPECT_EQ(notices[0], "1 unit end stays in " + station.spool.Path() +
                                      ", not yet written to the database: the next station started with --log " +
                                      station.spool.Path() + " on this database writes it.");
            ASSERT_TRUE(LineServer().Start()) << LineServer().Error();
        }
        const std::string serial = std::to_string(take.taken->number);
        EXPECT_EQ(db.Value("SELECT outcome || ' ' || end_recorded FROM ovov.units WHERE serial = " + serial),
                  back ? "done true" : "in-flight false");
        EXPECT_EQ(db.Value("SELECT ended IS NOT NULL FROM ovov.stations WHERE id = " +
                           std::to_string(station.ledger.StationId())),
                  back ? "t" : "f");
    }
}

TEST(DbLedger, StationsConnectingAtOnceToAnEmptyDatabaseMakeTheTablesOnce)
{
    LineDatabase db;
    std::vector<std::string> errors(4);
    std::vector<std::thread> threads;
    for (std::string& error : errors)
        threads.emplace_back([&db, &error] {
            PgConnection connection;
            error = connection.Connect(db.Url());
            if (error.empty())
                error = PrepareLineSchema(connection);
        });
    for (std::thread& thread : threads)
        thread.join();
    for (const std::string& error : errors)
        EXPECT_EQ(error, "");
    EXPECT_EQ(db.Value("SELECT count(*) FROM ovov.schema_version"), "1");
    EXPECT_EQ(db.Value("SELECT version FROM ovov.schema_version"), std::to_string(kLineSchemaVersion));
}

// The roles of docs/production-line.md: the owner makes the tables, the GRANT block gives the station and the
// report what they need and no more.
TEST(DbLedger, TheReadmesGrantBlockIsWhatAStationAndAReportNeed)
{
    LineDatabase db;
    PgConnection owner;
    ASSERT_EQ(owner.Connect(db.Url("ovov_owner")), "");
    ASSERT_EQ(PrepareLineSchema(owner), "");
    ASSERT_EQ(db.Grant(), "");

    LedgerRig station;
    DbLedgerChoice choice = Choice(db, "100", "1F0000");
    choice.url = db.Url("ovov_station");
    ASSERT_EQ(station.ledger.Open(choice).error, "");
    const SerialTake take = station.ledger.Take(UnitAt("1-1"));
    ASSERT_TRUE(take.taken) << take.error;
    UnitRecord record = DoneRecord("1-1", *take.taken);
    record.installedBefore = std::string("TX\xff\0", 4);  // a transmitter's record holds any bytes
    const EndKept kept = station.ledger.End(record, take.taken->ticket);
    EXPECT_TRUE(kept.kept);
    EXPECT_EQ(kept.notice, "") << "written at once, not spooled";
    EXPECT_EQ(db.Value("SELECT outcome || ' ' || installed_before FROM ovov.units"), "done TX\xef\xbf\xbd?");

    PgConnection report;
    ASSERT_EQ(report.Connect(db.Url("ovov_report")), "");
    EXPECT_TRUE(MissingRights(report, LineUse::Report).empty());
    EXPECT_EQ(MissingRights(report, LineUse::Station).front(), "EXECUTE on ovov.begin_batch")
        << "a report calls none of the functions through which a station writes";
    const LineReport figures = ReadLineReport(report, std::nullopt);
    ASSERT_EQ(figures.error, "");
    ASSERT_EQ(figures.batches.size(), 1u);
    EXPECT_EQ(figures.batches[0].figures.done, 1);
}

// Least rights by row: the station role changes the tables only through the functions, and each
// changes only the rows of the station that holds the secret it registered with.
TEST(DbLedger, AStationMayChangeOnlyItsOwnRowAndUnitsAndNoBatchsImageOrNumbers)
{
    LineDatabase db;
    PgConnection owner;
    ASSERT_EQ(owner.Connect(db.Url("ovov_owner")), "");
    ASSERT_EQ(PrepareLineSchema(owner), "");
    ASSERT_EQ(db.Grant(), "");
    LedgerRig first;
    DbLedgerChoice choice = Choice(db, "100", "1F0000");
    choice.url = db.Url("ovov_station");
    ASSERT_EQ(first.ledger.Open(choice).error, "");
    const SerialTake take = first.ledger.Take(UnitAt("1-1"));
    ASSERT_TRUE(take.taken) << take.error;

    PgConnection other;  // another station's role, with no secret of the first one's
    ASSERT_EQ(other.Connect(db.Url("ovov_station")), "");
    const std::string station = std::to_string(first.ledger.StationId());
    const std::string unit = std::to_string(take.taken->ticket);
    const struct {
        const char* what;
        std::string sql;
    } cases[] = {
        {"another station's unit", "UPDATE ovov.units SET outcome = 'failed', end_recorded = true WHERE id = " + unit},
        {"the batch's image hash", "UPDATE ovov.batches SET image_sha256 = 'ff'"},
        {"the batch's first number and offset", "UPDATE ovov.batches SET first_serial = 0, serial_offset = '0'"},
        {"the batch's next number", "UPDATE ovov.batches SET next_serial = 0"},
        {"a unit of its own making", "INSERT INTO ovov.units (batch, station, port, started, image) "
                                     "VALUES ('b', " +
                                         station + ", 'x', now(), 'x')"},
        {"another station's row, through a function", "SELECT ovov.station_beat(" + station + ", 'guess', true)"},
        {"another station's units, through a function",
         "SELECT ovov.sweep_own_orphans(" + station + ", 'guess', '{}', 1, '[]')"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const PgResult refused = other.Exec(c.sql);
        EXPECT_FALSE(refused.Ok());
        EXPECT_EQ(refused.State(), "42501") << other.ErrorText(refused);
    }
    EXPECT_EQ(db.Value("SELECT image_sha256 || ' ' || first_serial || ' ' || serial_offset || ' ' || next_serial "
                       "FROM ovov.batches"),
              std::string(kSha) + " 256 1F0000 257");
    EXPECT_EQ(db.Value("SELECT outcome FROM ovov.units"), "in-flight");
    EXPECT_EQ(db.Value("SELECT ended IS NULL FROM ovov.stations"), "t");
    const EndKept kept = first.ledger.End(DoneRecord("1-1", *take.taken), take.taken->ticket);
    EXPECT_EQ(kept.notice, "") << "its own unit's end is written";
    EXPECT_EQ(db.Value("SELECT outcome FROM ovov.units"), "done");
}

// The serial number's block erased and its write failed: the database says it was not burnt, and
// the report counts it among the numbers taken but not burnt.
TEST(DbLedger, AFailedSerialBurnIsRecordedAsNotBurntAndCountedByTheReport)
{
    LineDatabase db;
    StationRig rig;
    rig.Transmitter(1)->Unplug();
    AuditLog spool;
    ASSERT_EQ(spool.Open(rig.LogPath()), 0);
    VirtualClock keepClock;
    DbLedger ledger(spool, keepClock);
    struct StationFirst {
        StationRig& rig;
        ~StationFirst() { rig.station.reset(); }
    } stationFirst{rig};
    ASSERT_EQ(ledger.Open(Choice(db, "100", StationRig::kOffset)).error, "");
    rig.station.emplace(rig.setup, rig.platform, rig.clock, rig.trace, ledger, rig.observer);
    rig.PollUntilIdle();
    rig.Transmitter(1)->SetFaults(rig.SerialBurnFailsAfterItsErase(0));
    rig.Transmitter(0)->Unplug();
    rig.Transmitter(1)->Plug();
    rig.PollUntilIdle();

    EXPECT_EQ(
        db.Column("SELECT to_hex(serial) || ' ' || outcome || ' ' || serial_burnt FROM ovov.units ORDER BY serial"),
        (std::vector<std::string>{"100 done true", "101 failed false"}));
    PgConnection report;
    ASSERT_EQ(report.Connect(db.Url()), "");
    const LineReport figures = ReadLineReport(report, std::nullopt);
    ASSERT_EQ(figures.batches.size(), 1u);
    EXPECT_EQ(figures.batches[0].figures.takenNotBurnt, 1);
}

TEST(DatabaseText, ShowsWhereAndWhoButNeverThePassword)
{
    const struct {
        const char* url;
        const char* shown;
    } cases[] = {
        {"postgresql://line:s3cret@db.example:5433/ovov?sslmode=require", "postgresql://line@db.example:5433/ovov"},
        {"postgresql://line@/ovov?host=/run/postgresql", "postgresql://line@/ovov?host=/run/postgresql"},
        {"host=db.example user=line password=s3cret dbname=ovov", "postgresql://line@db.example/ovov"},
        {"service=line", "service=line"},
        {"postgresql://line:s3cret@%zz", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(DatabaseText(c.url), c.shown);
    }
}

}  // namespace
