#pragma once

#include "session/Clock.h"
#include "session/DeviceWorker.h"
#include "station/AuditLog.h"
#include "station/EndSpool.h"
#include "station/PgConnection.h"
#include "station/SerialAllocator.h"
#include "station/UnitLedger.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <string>

// What a station on a shared database is started with.
struct DbLedgerChoice {
    std::string url;  // as libpq takes it
    std::string batch;  // the serial sequence to draw from
    // --serial begins the batch (or moves it forward; --serial-rewind also back), --serial-offset
    // must agree with the batch's.
    SerialAllocator::Choice serial;
    std::string imageName;  // the image's file name and SHA-256: every station of a batch agrees
    std::string imageSha256;
};

// The ledger of a line of stations in PostgreSQL: a batch's serial sequence, every station with
// its heartbeat, and one row per unit from its number to its end.
//
// Taking a number is one statement, so one transaction: it advances the batch's next number and
// inserts the unit's row as in flight; once it has returned the number is on record, and no
// crash of a station, its computer or the database gives it out again. The unit's end updates
// that row; when the database is out of reach the end waits in the local log (the spool) and is
// written once it is back: the row is updated only while its end is not on record, so writing it
// twice changes nothing. While the database is out of reach no number is taken.
//
// What a database client retries is retried here: a serialization failure or a deadlock (the
// server rolled the statement back, nothing happened) after a jittered back-off that grows, and a
// connection lost between statements once it is made again. Every statement a running station
// sends may be sent twice: a number is taken under a key of its own, so that a take whose answer
// was lost finds its row rather than taking another number, and an end is written only while its
// row has none. After kAttempts the failure counts as any other.
//
// A unit in flight whose station stopped beating (or ended, or, on this computer, whose process is
// gone) is marked interrupted by the next station that looks; its number is never used again.
// One connection, shared by the units under a lock; the heartbeat, reconnection and spool run on
// a worker of the ledger's own.
class DbLedger final : public UnitLedger {
public:
    static constexpr std::chrono::seconds kBeat{5};  // heartbeat
    static constexpr std::chrono::seconds kRetry{1};  // reconnection while out of reach
    static constexpr std::chrono::seconds kStale{30};  // a station silent this long is gone
    static constexpr std::chrono::seconds kSilent{12};  // two beats missed: shown as silent
    static constexpr int kAttempts = 8;  // a statement's tries before it fails for good
    static constexpr std::chrono::milliseconds kFirstBackOff{20};
    static constexpr std::chrono::milliseconds kLongestBackOff{2000};
    // Retries closer together than this are one episode, told once.
    static constexpr std::chrono::seconds kEpisode{60};

    enum class Refusal { None, Usage, Refused, Failed };
    struct Opened {
        Opened() = default;
        Opened(std::string why, Refusal how, std::string sqlState = {})
            : error(std::move(why)), refusal(how), state(std::move(sqlState))
        {
        }
        std::string error;
        Refusal refusal = Refusal::None;
        std::string state;  // the server's SQLSTATE when a statement failed
    };

    // `spool`: the local log, opened, where ends wait for the database. `clock`: when the
    // heartbeat is due (real time: the database's clock judges it) and the pauses between retries.
    // `told`, when given, hears of retries (the observer a station's ledger calls get otherwise
    // comes with each call that may need one).
    DbLedger(AuditLog& spool, Clock& clock, StationObserver* told = nullptr);
    // Close, unless done (telling `told`, if given).
    ~DbLedger() override;
    DbLedger(const DbLedger&) = delete;
    DbLedger& operator=(const DbLedger&) = delete;

    // Connects, creates or migrates the tables, checks the role's rights, begins or joins the
    // batch and registers this station.
    Opened Open(const DbLedgerChoice& choice);
    // After Open: the rewind it made, if any.
    [[nodiscard]] const std::optional<SerialAllocator::Rewind>& Rewound() const { return m_rewound; }
    // The database (without its password) and the batch, to be shown.
    [[nodiscard]] std::string Where() const;
    // The batch's next number, hexadecimal; none when the database cannot tell.
    [[nodiscard]] std::optional<std::string> NextSerial();
    [[nodiscard]] std::int64_t StationId() const { return m_station; }
    // After Open: an observer that passes everything on to `front` and publishes the units'
    // progress for a page of the line (LineProgress), on a connection of its own.
    [[nodiscard]] std::unique_ptr<StationObserver> ProgressPublisher(StationObserver& front) const;

    [[nodiscard]] bool Enabled() const override { return true; }
    [[nodiscard]] std::string Offset() const override { return m_offset; }
    [[nodiscard]] bool Reachable() const override { return m_reachable; }
    // Posts Keep to the ledger's worker when a heartbeat (or a reconnection) is due.
    void Maintain(StationObserver& observer) override;
    void FinishMaintaining() override;
    // Units of stations that are gone; then the ends an earlier run left in the spool.
    std::string RecoverInterrupted(StationObserver& observer, int exitCode) override;
    SerialTake Take(const UnitInFlight& unit) override;
    EndKept End(const UnitRecord& record, std::int64_t ticket) override;
    [[nodiscard]] bool RecordsDone(const std::string& serial, const std::string& sha256) const override;

    // The station has ended: the worker ends, the ends waiting in the spool are written (the
    // database connected again if need be) and the station's end recorded; when the database cannot
    // be reached, the observer is told how many ends stay in the spool, and where. Once.
    void Close(StationObserver& observer);

    // What Maintain runs: reconnects when needed, beats, marks the units of stations that are gone
    // as interrupted, writes the spool. On the caller's thread (tests call it directly).
    void Keep(StationObserver& observer);

private:
    Opened JoinOnce(const DbLedgerChoice& choice);
    Opened JoinBatch(const DbLedgerChoice& choice);
    // One statement, retried as described above; its last result.
    PgResult Run(const std::string& sql, const PgConnection::Values& values = {});
    void BackOff(int attempt);
    void Retrying(const std::string& why);
    bool Beat();
    void SweepOwnOrphans();
    bool MarkGone(StationObserver& observer);
    void WriteSpool(StationObserver& observer);
    bool WriteEnd(const SpoolEntry& entry);
    // After a failed statement: whether the connection went with it (then it is closed, and the
    // ledger is out of reach until Keep reconnects).
    bool Lost();

    AuditLog& m_spool;
    Clock& m_clock;
    std::optional<Clock::TimePoint> m_lastKeep;  // the station's thread
    std::atomic<bool> m_reachable{true};
    std::optional<SerialAllocator::Rewind> m_rewound;

    mutable std::mutex m_lock;  // the connection and everything below
    mutable PgConnection m_db;
    std::string m_url;
    std::string m_batch;
    std::string m_line;  // the line's identity, named by the spool
    std::string m_machine;
    std::string m_offset;
    std::int64_t m_station = 0;
    std::string m_secret;  // names this station to the database's functions
    int m_interruptedExit = 1;
    std::set<std::int64_t> m_running;  // rows of this station's units whose end is not on record
    bool m_spoolWaiting = false;  // ends wait in the spool (or may: at the start)
    // The connection went while a statement ran: a number taken then may have lost its answer.
    bool m_sweepDue = false;
    bool m_closed = false;
    std::set<std::size_t> m_toldUnreadable;  // spool lines the observer has been told of
    StationObserver* m_told;
    std::optional<Clock::TimePoint> m_lastRetry;  // of the episode going on
    std::minstd_rand m_jitter{std::random_device{}()};

    DeviceWorker m_keeper;  // last: its job uses everything above
};
