/*
 * Keeps a station's serial numbers and unit records in a PostgreSQL database, with the audit log
 * as a spool for ends the database did not take. Open joins a batch and registers the station;
 * then Take hands out a number and End stores the result under the row Take returned. Maintain
 * posts Keep to a worker, which reconnects, beats, clears up after lost stations and empties the
 * spool. One mutex covers the connection and the unit state, and the private methods expect it to
 * be held. Close stops the worker, tries the spool once more and signs the station off.
 */
#include "station/DbLedger.h"

#include "station/DatabaseText.h"
#include "station/LineProgress.h"
#include "station/LineSchema.h"
#include "station/MachineIdentity.h"
#include "station/StationState.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include <nlohmann/json.hpp>

namespace {

// Held in 64 bits so that a counter one past the end, 0x100000000, still compares as greater
// instead of wrapping to 0.
constexpr std::uint64_t kLastSerial = 0xFFFFFFFFu;
constexpr const char* kUnreachable = "database unreachable";
constexpr const char* kGoneText = "Its station stopped before this unit ended: its upgrade may not have finished.";
constexpr const char* kLostAnswerText =
    "The database's answer to taking this number was lost: the unit did not go on, the number was not burnt.";

// The number's text as the database takes a bigint.
std::string Decimal(std::uint64_t number)
{
    return std::to_string(number);
}

// Text as the database takes it: what a transmitter's record holds may be any bytes, the database
// takes only UTF-8 without NUL. Invalid sequences become replacement characters, as in the log.
std::string ValidText(const std::string& text)
{
    // The dump replaces invalid UTF-8 and the parse takes the quoting off again. A NUL survives
    // the round trip as an escape, so it is replaced separately below.
    const std::string quoted = nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    std::string valid = nlohmann::json::parse(quoted).get<std::string>();
    std::replace(valid.begin(), valid.end(), '\0', '?');
    return valid;
}

// Empty text means "not known" and is stored as NULL.
std::optional<std::string> TextOrNull(const std::string& text)
{
    return text.empty() ? std::nullopt : std::optional(ValidText(text));
}

std::string JsonArray(const std::vector<std::string>& texts)
{
    return nlohmann::json(texts).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Offsets compare as numbers ("0x1000" and "1000" agree).
bool SameOffset(const std::string& a, const std::string& b)
{
    // If either text is no number, the two must be equal letter for letter.
    const auto x = ParseSerialText(a);
    const auto y = ParseSerialText(b);
    return x && y ? *x == *y : a == b;
}

// What the server rolled back for the client to try again: a serialization failure, a deadlock.
bool IsTransient(const std::string& state)
{
    return state == "40001" || state == "40P01";
}

// 128 random bits: a take's own key, so that a take sent twice takes one number; a station's secret.
std::string RandomKey(const char* prefix)
{
    // Four 32-bit values make 32 hex digits; with "take-" and the closing NUL that is 38 bytes of
    // the 48.
    std::random_device random;
    char text[48];
    std::snprintf(text, sizeof text, "%s%08x%08x%08x%08x", prefix, random(), random(), random(), random());
    return text;
}

// Writes a PostgreSQL array literal: the ids 3 and 7 give {3,7}, an empty set gives {}.
std::string IdList(const std::set<std::int64_t>& ids)
{
    std::string list;
    for (const std::int64_t id : ids)
        list += (list.empty() ? "" : ",") + std::to_string(id);
    return "{" + list + "}";
}

}  // namespace

DbLedger::DbLedger(AuditLog& spool, Clock& clock, StationObserver* told) : m_spool(spool), m_clock(clock), m_told(told)
{
}

DbLedger::~DbLedger()
{
    // Close needs an observer even if none was given; this one stands in for it.
    StationObserver quiet;
    Close(m_told ? *m_told : quiet);
}

void DbLedger::Close(StationObserver& observer)
{
    // Before the lock is taken, because a Keep that is still running needs the same lock to
    // finish.
    m_keeper.Stop();
    std::lock_guard lock(m_lock);
    // A station that never joined has nothing to sign off, and a second Close, such as the
    // destructor's, does nothing.
    if (m_closed || m_station == 0)
        return;
    m_closed = true;
    // Once more: ends that wait should not wait for this station's next start.
    if (!m_db.Open() && m_db.Connect(m_url).empty())
        m_reachable = true;
    if (m_db.Open()) {
        if (m_sweepDue)
            SweepOwnOrphans();
        WriteSpool(observer);
        Run("SELECT ovov.station_beat($1::bigint, $2, true)", {Decimal(m_station), m_secret});
    }
    // Counted from the file whether or not the database answered, so the notice also covers ends
    // the database refused.
    const std::size_t left = PendingSpool(m_spool, m_line).entries.size();
    if (left > 0)
        observer.Notice(std::to_string(left) + " unit end" + (left == 1 ? " stays" : "s stay") + " in " +
                        m_spool.Path() + ", not yet written to the database: the next station started with --log " +
                        m_spool.Path() + " on this database writes " + (left == 1 ? "it." : "them."));
}

// Runs one statement, up to kAttempts times, reconnecting when the connection broke. A statement
// may therefore reach the server twice if only its answer was lost, so whatever goes through here
// must bear repeating. The caller holds the lock, also during the pauses.
PgResult DbLedger::Run(const std::string& sql, const PgConnection::Values& values)
{
    if (!m_db.Open())
        return PgResult();  // out of reach already: Keep connects again
    for (int attempt = 1;; ++attempt) {
        PgResult result = m_db.Exec(sql, values);
        if (result.Ok())
            return result;
        const bool lost = !m_db.Open();
        // The lost answer may have been that of a take that was committed, so the station's rows
        // must be checked against m_running.
        if (lost)
            m_sweepDue = true;
        // Any other error would come back the same, so it goes to the caller at once.
        if ((!lost && !IsTransient(result.State())) || attempt == kAttempts)
            return result;
        const std::string why = lost ? "the connection to the database was lost" : m_db.ErrorText(result);
        BackOff(attempt);
        if (lost) {
            m_db.Close();
            if (!m_db.Connect(m_url).empty())
                return result;  // out of reach: the caller's Lost() says so
        }
        Retrying(why);
    }
}

// Full jitter over a doubling pause, so that stations that collided do not collide again.
void DbLedger::BackOff(int attempt)
{
    // The bound doubles with each attempt: with a first pause of B, attempt 3 has the bound 4B and
    // sleeps between 2B and 4B, unless kLongestBackOff is lower. The shift stops at 16 so that it
    // cannot overflow through a high attempt number.
    const long long longest =
        std::min<long long>(kLongestBackOff.count(), kFirstBackOff.count() << std::min(attempt - 1, 16));
    std::uniform_int_distribution<long long> pause(longest / 2, longest);
    m_clock.Sleep(Clock::Duration(pause(m_jitter)));
}

void DbLedger::Retrying(const std::string& why)
{
    const Clock::TimePoint now = m_clock.Now();
    // Measured from the last retry, not from the last message: retries that follow each other
    // within kEpisode are told once, however long they go on.
    const bool told = m_lastRetry && now - *m_lastRetry < kEpisode;
    m_lastRetry = now;
    if (!told && m_told)
        m_told->LedgerRetrying(why);
}

DbLedger::Opened DbLedger::Open(const DbLedgerChoice& choice)
{
    std::lock_guard lock(m_lock);
    m_url = choice.url;
    m_batch = choice.batch;
    // Error texts use this form, never m_url, which may hold the password.
    const std::string where = DatabaseText(m_url);
    if (where.empty())
        return {"--db: libpq cannot read this URL (it is not shown here: it may hold a password)", Refusal::Usage};
    if (const std::string error = m_db.Connect(m_url); !error.empty())
        return {"cannot connect to " + where + ": " + error, Refusal::Failed};
    // The schema comes first, since the rights checked next are rights on what it creates.
    if (const std::string error = PrepareLineSchema(m_db); !error.empty())
        return {where + ": " + error, Refusal::Failed};
    if (const std::vector<std::string> missing = MissingRights(m_db, LineUse::Station); !missing.empty()) {
        const PgResult role = m_db.Exec("SELECT current_user");
        std::string list;
        for (const std::string& right : missing)
            list += (list.empty() ? "" : ", ") + right;
        return {where + ": the role \"" + role.Text(0, 0) + "\" lacks " + list +
                    " (a station needs the rights of the GRANT block in docs/production-line.md)",
                Refusal::Failed};
    }
    m_line = LineIdentity(m_db);
    m_machine = MachineKey();
    // Made once, before the attempts, so each attempt registers with the same secret.
    m_secret = RandomKey("");
    // Stations starting at once may collide on the batch's row: the server rolls one back and it
    // begins again.
    Opened joined;
    // A transient error undid the whole transaction, so all of JoinOnce is repeated, not just the
    // statement that failed.
    for (int attempt = 1;; ++attempt) {
        joined = JoinOnce(choice);
        if (joined.refusal == Refusal::None || !IsTransient(joined.state) || attempt == kAttempts)
            break;
        BackOff(attempt);
        Retrying(joined.error);
    }
    // Usage and Refused texts already name the option or the batch at fault; the others come from
    // the server and need to say which one.
    if (joined.refusal != Refusal::None && joined.refusal != Refusal::Usage && joined.refusal != Refusal::Refused)
        joined.error = where + ": " + joined.error;
    m_spoolWaiting = true;  // an earlier run may have left ends in it
    return joined;
}

// One transaction: joins the batch and registers the station, or changes nothing.
DbLedger::Opened DbLedger::JoinOnce(const DbLedgerChoice& choice)
{
    // Exec and not Run throughout the transaction: Run might reconnect and repeat a single
    // statement outside of it.
    if (const PgResult begun = m_db.Exec("BEGIN"); !begun.Ok())
        return {m_db.ErrorText(begun), Refusal::Failed, begun.State()};
    Opened joined = JoinBatch(choice);
    // Only a successful COMMIT counts as joined; its failure takes the same way out as any other.
    if (joined.refusal == Refusal::None)
        if (const PgResult committed = m_db.Exec("COMMIT"); !committed.Ok())
            joined = {m_db.ErrorText(committed), Refusal::Failed, committed.State()};
    if (joined.refusal != Refusal::None) {
        m_db.Exec("ROLLBACK");
        // JoinBatch may have set both members before a later step failed, and Close takes a
        // station other than 0 for a registered one.
        m_station = 0;  // not registered
        m_rewound.reset();
    }
    return joined;
}

// In the transaction JoinOnce began: the batch's row is locked from its first reading on, so that two
// stations starting at once agree on it.
DbLedger::Opened DbLedger::JoinBatch(const DbLedgerChoice& choice)
{
    std::optional<std::uint64_t> given;
    if (choice.serial.serial) {
        given = ParseSerialText(*choice.serial.serial);
        if (!given || *given > kLastSerial)
            return {"--serial needs a hexadecimal number of at most 8 digits, not \"" + *choice.serial.serial + "\"",
                    Refusal::Usage};
        // Called whenever --serial is given, also for a batch that exists. What the batch holds is
        // read back below, and the checks go by that, not by what was passed here.
        const PgResult created = m_db.Exec(
            "SELECT ovov.begin_batch($1, $2::bigint, $3, $4, $5)",
            {m_batch, Decimal(*given), choice.serial.offset.value_or("0"), choice.imageName, choice.imageSha256});
        if (!created.Ok())
            return {m_db.ErrorText(created), Refusal::Failed, created.State()};
    }
    const PgResult batch = m_db.Exec("SELECT first_serial, next_serial, serial_offset, image_name, image_sha256 "
                                     "FROM ovov.lock_batch($1)",
                                     {m_batch});
    if (!batch.Ok())
        return {m_db.ErrorText(batch), Refusal::Failed, batch.State()};
    if (batch.Rows() == 0)
        return {"there is no batch \"" + m_batch +
                    "\" yet: the first station of a batch begins it with --serial HEX "
                    "(and --serial-offset HEX)",
                Refusal::Usage};
    const std::uint64_t first = static_cast<std::uint64_t>(batch.Number(0, 0).value_or(0));
    const std::uint64_t next = static_cast<std::uint64_t>(batch.Number(0, 1).value_or(0));
    m_offset = batch.Text(0, 2);
    if (batch.Text(0, 3) != choice.imageName || batch.Text(0, 4) != choice.imageSha256)
        return {"batch \"" + m_batch + "\" programs " + batch.Text(0, 3) + " (SHA-256 " + batch.Text(0, 4) + "), not " +
                    choice.imageName + " (SHA-256 " + choice.imageSha256 +
                    "): every station of a batch programs the same image",
                Refusal::Refused};
    // Without --serial-offset the station takes over the batch's offset.
    if (choice.serial.offset && !SameOffset(*choice.serial.offset, m_offset))
        return {"batch \"" + m_batch + "\" burns its serial numbers at offset " + m_offset + ", not " +
                    *choice.serial.offset,
                Refusal::Refused};

    // Say the batch began at 100 and its next number is 140. --serial 100 joins and goes on at
    // 140, so the command that began the batch also works later; 120 is refused; 150 moves the
    // counter forward to 150. With --serial-rewind, 120 and also 100 move it back. 140 moves
    // nothing.
    std::optional<std::uint64_t> moveTo;
    if (given && *given < next && choice.serial.rewind) {
        m_rewound = SerialAllocator::Rewind{SerialText(next), SerialText(*given)};
        moveTo = given;
    } else if (given && *given < next && *given != first) {
        return {"--serial " + SerialText(*given) + " is below the next serial number of batch \"" + m_batch + "\", " +
                    SerialText(next) +
                    ": numbers only go forward, so that none is handed out twice. --serial-rewind moves the "
                    "counter back anyway.",
                Refusal::Refused};
    } else if (given && *given > next) {
        moveTo = given;
    }
    // Registered before the counter moves, because move_batch is called in the name of this
    // station.
    const PgResult station =
        m_db.Exec("SELECT ovov.register_station($1, $2, $3::integer, $4, $5, $6)",
                  {m_batch, HostName(), std::to_string(::getpid()), m_machine, choice.imageName, m_secret});
    if (!station.Ok() || station.Rows() != 1)
        return {m_db.ErrorText(station), Refusal::Failed, station.State()};
    m_station = station.Number(0, 0).value_or(0);
    // A rewind is recorded with it, in serial_rewinds.
    if (moveTo) {
        const PgResult moved =
            m_db.Exec("SELECT ovov.move_batch($1::bigint, $2, $3::bigint, $4::boolean)",
                      {Decimal(m_station), m_secret, Decimal(*moveTo), m_rewound ? "true" : "false"});
        if (!moved.Ok())
            return {m_db.ErrorText(moved), Refusal::Failed, moved.State()};
    }
    return {};
}

std::unique_ptr<StationObserver> DbLedger::ProgressPublisher(StationObserver& front) const
{
    std::lock_guard lock(m_lock);
    return std::make_unique<LineProgress>(front, m_url, m_station, m_secret);
}

// Takes no lock, so that methods that already hold it can use the text in their errors.
std::string DbLedger::Where() const
{
    return DatabaseText(m_url) + " batch " + m_batch;
}

// Only looks and reserves nothing: another station may take this number first. Once FFFFFFFF is
// handed out the counter lies above kLastSerial and there is no next number.
std::optional<std::string> DbLedger::NextSerial()
{
    std::lock_guard lock(m_lock);
    const PgResult next = Run("SELECT next_serial FROM ovov.batches WHERE name = $1", {m_batch});
    const std::optional<long long> number = next.Ok() ? next.Number(0, 0) : std::nullopt;
    if (!number || static_cast<std::uint64_t>(*number) > kLastSerial)
        return std::nullopt;
    return SerialText(static_cast<std::uint64_t>(*number));
}

// Cheap enough to call often: it posts a Keep only when the interval has passed and the last one
// is done. The observer is captured by reference and must live until that Keep has ended;
// FinishMaintaining waits for it.
void DbLedger::Maintain(StationObserver& observer)
{
    const Clock::TimePoint now = m_clock.Now();
    // While the database is out of reach the interval is the one for reconnecting, not the one for
    // beats.
    const Clock::Duration every = m_reachable ? Clock::Duration(kBeat) : Clock::Duration(kRetry);
    if ((m_lastKeep && now - *m_lastKeep < every) || !m_keeper.IsIdle())
        return;
    m_lastKeep = now;
    m_keeper.Post([this, &observer] { Keep(observer); });
}

std::string DbLedger::RecoverInterrupted(StationObserver& observer, int exitCode)
{
    std::lock_guard lock(m_lock);
    // Kept for later too: the sweeps and MarkGone calls that Keep makes record interrupted units
    // with this exit code.
    m_interruptedExit = exitCode;
    if (!MarkGone(observer))
        return Where() + ": " + kUnreachable;
    WriteSpool(observer);
    return {};
}

void DbLedger::Keep(StationObserver& observer)
{
    std::lock_guard lock(m_lock);
    bool reconnected = false;
    if (!m_db.Open()) {
        if (!m_db.Connect(m_url).empty()) {
            // Makes Take refuse at once instead of trying the connection for each unit.
            m_reachable = false;
            return;
        }
        reconnected = true;
    }
    // The beat goes first, so that a station back from a long outage has reported before silent
    // stations are looked for.
    if (!Beat())
        return;
    if (reconnected || m_sweepDue)
        SweepOwnOrphans();
    if (!MarkGone(observer))
        return;
    WriteSpool(observer);
    // Set last: after an outage Take hands out numbers again only once the sweep and the spool
    // have had their turn.
    m_reachable = m_db.Open();
}

bool DbLedger::Beat()
{
    const PgResult beat = Run("SELECT ovov.station_beat($1::bigint, $2, false)", {Decimal(m_station), m_secret});
    // False only when the connection is gone. A beat the server refused does not keep the
    // remaining steps from running.
    return beat.Ok() || !Lost();
}

// A number taken while the connection broke, before its answer came: the unit never went on.
void DbLedger::SweepOwnOrphans()
{
    // The ids in m_running are the units this station knows about; a row of its own outside that
    // list is one whose answer never arrived.
    const PgResult swept = Run("SELECT ovov.sweep_own_orphans($1::bigint, $2, $3::bigint[], $4::integer, $5::jsonb)",
                               {Decimal(m_station), m_secret, IdList(m_running), std::to_string(m_interruptedExit),
                                JsonArray({kLostAnswerText})});
    // Read after Run, which may itself set the flag on a lost connection. Only a sweep that
    // succeeded clears it; otherwise the next Keep tries again.
    m_sweepDue = m_sweepDue && !swept.Ok();
}

// False means that the connection is lost and the caller should stop. An error from the server
// gives true, so that it does not hold up the spool.
bool DbLedger::MarkGone(StationObserver& observer)
{
    // On this computer a station whose process is gone is known at once.
    if (!m_machine.empty()) {
        // An empty machine key would match nothing certain, so this step is left out then. The own
        // station is excluded, and a process id means something only on the same machine.
        const PgResult here = Run("SELECT id, pid FROM ovov.stations WHERE machine = $1 AND ended IS NULL "
                                  "AND id <> $2",
                                  {m_machine, Decimal(m_station)});
        if (!here.Ok())
            return !Lost();
        std::set<std::int64_t> gone;
        for (int row = 0; row < here.Rows(); ++row)
            if (ProcessGone(static_cast<int>(here.Number(row, 1).value_or(0))))
                gone.insert(here.Number(row, 0).value_or(0));
        if (!gone.empty())
            if (const PgResult ended = Run("SELECT ovov.end_gone_stations($1::bigint, $2, $3::bigint[])",
                                           {Decimal(m_station), m_secret, IdList(gone)});
                !ended.Ok())
                return !Lost();
    }
    // Units of stations that ended or have been silent for kStale (the function's own 30 s).
    const PgResult marked =
        Run("SELECT port, serial, host, batch FROM ovov.mark_interrupted($1::bigint, $2, $3::integer, $4::jsonb)",
            {Decimal(m_station), m_secret, std::to_string(m_interruptedExit), JsonArray({kGoneText})});
    if (!marked.Ok())
        return !Lost();
    for (int row = 0; row < marked.Rows(); ++row)
        observer.Notice("The unit at " + marked.Text(row, 0) + " on " + marked.Text(row, 2) +
                        " that took serial number " +
                        SerialText(static_cast<std::uint64_t>(marked.Number(row, 1).value_or(0))) + " of batch " +
                        marked.Text(row, 3) + " did not end under its station: recorded as interrupted.");
    return true;
}

void DbLedger::WriteSpool(StationObserver& observer)
{
    if (!m_spoolWaiting)
        return;
    int written = 0;
    const PendingEnds pending = PendingSpool(m_spool, m_line);
    // The set remembers line numbers, so each unreadable line is told once per run, although the
    // spool is read again on later passes. The log only grows, so the numbers stay valid.
    for (const std::size_t number : pending.unreadable)
        if (m_toldUnreadable.insert(number).second)
            observer.Notice(m_spool.Path() + ": line " + std::to_string(number) +
                            " holds a unit's end this ovov cannot read (a field is missing or of another type): it "
                            "is passed over and stays in the file for a person to look at.");
    for (const SpoolEntry& entry : pending.entries) {
        if (!WriteEnd(entry)) {
            // m_spoolWaiting stays true on this way out, so the next Keep goes on with what is
            // left.
            if (!m_db.Open())
                return;  // still waiting for the database
            continue;  // refused: it stays in the spool, tried again at the next start
        }
        // Marked as stored only after the database has it. If the program dies in between, the end
        // is written a second time rather than lost.
        if (!m_spool.Append(SpoolStoredLine(entry)))
            observer.Notice(m_spool.Path() + ": cannot be written; its ends are written to the database again later "
                                             "(that changes nothing)");
        m_running.erase(entry.unit);
        ++written;
    }
    // Refused entries do not keep this set, or each Keep would send them again. They get another
    // turn when End spools something new.
    m_spoolWaiting = false;
    if (written > 0)
        observer.Notice(std::to_string(written) + " unit end" + (written == 1 ? "" : "s") + " kept in " +
                        m_spool.Path() + " written to the database.");
}

void DbLedger::FinishMaintaining()
{
    m_keeper.WaitUntilIdle();
}

// Writes one end, fresh from End or read from the spool. It goes under the entry's own station and
// secret, which for a spooled entry may be those of an earlier run. The values stand in the order
// of $1 to $20, so a new one must be added in both places.
bool DbLedger::WriteEnd(const SpoolEntry& entry)
{
    const UnitRecord& r = entry.record;
    // A unit that took no number has no row yet: its end makes one, once (its key names it).
    const PgResult result = Run(
        "SELECT ovov.end_unit($1::bigint, $2, $3::bigint, $4, $5::timestamptz, $6, $7, $8, $9, $10, $11, $12::boolean, "
        "$13::integer, $14::double precision, $15::jsonb, $16::jsonb, $17, $18, $19::timestamptz, $20)",
        {Decimal(static_cast<std::uint64_t>(entry.station)),
         entry.secret,
         entry.unit > 0 ? std::optional(Decimal(static_cast<std::uint64_t>(entry.unit))) : std::nullopt,
         entry.key,
         TextOrNull(r.end),
         ValidText(r.outcome),
         TextOrNull(r.companyId),
         TextOrNull(r.chipId),
         TextOrNull(r.installedBefore),
         TextOrNull(r.installedAfter),
         TextOrNull(r.sha256),
         r.serial ? std::optional<std::string>(r.serialBurnt ? "true" : "false") : std::nullopt,
         std::to_string(r.exitCode),
         r.seconds ? std::optional(std::to_string(*r.seconds)) : std::nullopt,
         JsonArray(r.warnings),
         JsonArray(r.messages),
         ValidText(r.port),
         TextOrNull(r.usbSerial),
         r.start,
         ValidText(r.image)});
    if (result.Ok())
        return true;
    // Called for its effect: if the connection broke, it is closed and marked unreachable. Callers
    // then ask m_db.Open() to tell a refusal from an outage.
    Lost();
    return false;
}

// Takes a number and opens the unit's row in one statement. The random key is made once, as an
// argument, so all attempts within Run send the same one. In the result, unavailable set means an
// outage; an error without it means the server refused or the batch is used up.
SerialTake DbLedger::Take(const UnitInFlight& unit)
{
    std::lock_guard lock(m_lock);
    SerialTake take;
    // An open connection is not enough: after an outage Keep must have finished its round first.
    if (!m_db.Open() || !m_reachable) {
        take.unavailable = true;
        take.error = std::string(kUnreachable) + ": no serial number was taken";
        return take;
    }
    // Sent again after a lost answer, it finds the row it made instead of taking a second number.
    const PgResult taken = Run("SELECT id, serial, serial_offset FROM ovov.take_serial($1::bigint, $2, $3, $4, "
                               "$5::timestamptz, $6, $7, $8)",
                               {Decimal(m_station), m_secret, ValidText(unit.port), TextOrNull(unit.usbSerial),
                                unit.start, ValidText(unit.image), TextOrNull(unit.sha256), RandomKey("take-")});
    if (!taken.Ok()) {
        take.unavailable = Lost();
        take.error = take.unavailable ? std::string(kUnreachable) + ": no serial number was taken"
                                      : Where() + ": " + m_db.ErrorText(taken) + ", so no serial number was taken";
        return take;
    }
    if (taken.Rows() != 1) {
        take.error = "no serial numbers left in batch " + m_batch + ": FFFFFFFF has been handed out";
        return take;
    }
    const std::int64_t row = taken.Number(0, 0).value_or(0);
    // Noted under the same lock as the take, so no sweep can come between and treat the new row as
    // an orphan.
    m_running.insert(row);
    take.taken = SerialTaken{static_cast<std::uint32_t>(taken.Number(0, 1).value_or(0)), taken.Text(0, 2), row};
    return take;
}

// Stores a unit's end in the database or, failing that, in the spool. The ticket is the row Take
// returned, or 0 for a unit that took no number. The first field of the result is false only when
// neither place took the end.
EndKept DbLedger::End(const UnitRecord& record, std::int64_t ticket)
{
    std::lock_guard lock(m_lock);
    SpoolEntry entry{m_line, m_batch, m_station, ticket, EndKey(ticket), record, m_secret};
    if (m_db.Open() && WriteEnd(entry)) {
        m_running.erase(ticket);
        return {true, {}};
    }
    if (!m_spool.Append(SpoolLine(entry)))
        return {false, m_spool.Path() + ": the end of the unit at " + record.port +
                           " could neither reach the database nor be kept here; no further units are taken."};
    // The ticket stays in m_running while its end waits here, so a sweep leaves the row alone;
    // WriteSpool removes it once the end is written.
    m_spoolWaiting = true;
    return {true, std::string(m_db.Open() ? "the database refused" : kUnreachable) + ": the end of the unit at " +
                      record.port + " waits in " + m_spool.Path() + " until it can be written."};
}

// Looks only in this batch. The text is read as hexadecimal, so "1A" is looked up as 26. False can
// also mean that the database could not be asked.
bool DbLedger::RecordsDone(const std::string& serial, const std::string& sha256) const
{
    const std::optional<std::uint64_t> number = ParseSerialText(serial);
    std::lock_guard lock(m_lock);
    if (!number || !m_db.Open())
        return false;
    // Exec instead of Run: a const lookup does not reconnect or wait, and a failure just reads as
    // not found.
    const PgResult done = m_db.Exec("SELECT 1 FROM ovov.units WHERE batch = $1 AND serial = $2::bigint "
                                    "AND sha256 = $3 AND outcome = 'done' LIMIT 1",
                                    {m_batch, Decimal(*number), sha256});
    return done.Ok() && done.Rows() == 1;
}

// To be asked right after a failed statement: true when the failure was the connection's, and then
// the connection is closed and Take refuses until Keep has restored it. False when the server
// answered with an error.
bool DbLedger::Lost()
{
    if (m_db.Open())
        return false;
    m_db.Close();
    m_reachable = false;
    return true;
}
