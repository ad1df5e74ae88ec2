/*
 * Observer calls from the units' workers are folded into one latest state per port and handed to a
 * background thread that writes them to the database. Note changes a port's Unit under m_lock and
 * marks it dirty; Work wakes, lets TakeDue copy and clear the dirty ones, and passes the copies to
 * Send with the lock released. The front observer is called outside the lock too, with the
 * caller's own values. UnitStarted opens a port for notes and Over closes it until the next start.
 */
#include "station/LineProgress.h"

#include "station/LineSchema.h"

#include <algorithm>

#include <nlohmann/json.hpp>

namespace {

// Text as jsonb takes it: valid UTF-8 (invalid sequences replaced when dumped) without NUL.
std::string WithoutNul(std::string_view text)
{
    std::string copy(text);
    std::replace(copy.begin(), copy.end(), '\0', '?');
    return copy;
}

}  // namespace

LineProgress::LineProgress(StationObserver& front, std::string url, std::int64_t station, std::string secret)
    : m_front(front), m_url(std::move(url)), m_station(station), m_secret(std::move(secret)), m_thread([this] {
          Work();
      })
{
}

// The flag is set under the lock so that Work cannot miss it between testing its condition and
// falling asleep. Work may still send a last batch, so the join can last as long as that database
// call.
LineProgress::~LineProgress()
{
    {
        std::lock_guard lock(m_lock);
        m_stop = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

template <typename Change>
void LineProgress::Note(const std::string& port, Change change)
{
    bool wake = false;
    {
        std::lock_guard lock(m_lock);
        // What a unit's controls say after its end belongs to no unit running.
        if (m_over.count(port))
            return;
        // A port seen for the first time gets a Unit that is dirty from the start, so it is sent
        // even if the change leaves every field at its default.
        Unit& unit = m_units[port];
        const Unit before = unit;
        change(unit);
        const bool changed = unit.step != before.step || unit.percent != before.percent ||
                             unit.serial != before.serial || unit.ended != before.ended;
        if (changed)
            unit.at = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
        // Set after the change, because UnitStarted replaces the whole Unit and would otherwise
        // bring its own dirty flag along.
        unit.dirty = before.dirty || changed;
        wake = unit.dirty && m_watched;
    }
    if (wake)
        m_changed.notify_all();
}

void LineProgress::UnitStarted(const std::string& port)
{
    {
        std::lock_guard lock(m_lock);
        // Must come before Note, which ignores ports that are in m_over.
        m_over.erase(port);
    }
    Note(port, [](Unit& unit) { unit = Unit{}; });
    m_front.UnitStarted(port);
}

void LineProgress::UnitText(const std::string& port, Text kind, std::string_view text)
{
    if ((kind == Text::Status || kind == Text::Step) && !text.empty())
        Note(port, [text](Unit& unit) { unit.step = WithoutNul(text); });
    m_front.UnitText(port, kind, text);
}

void LineProgress::UnitProgress(const std::string& port, int percent)
{
    // Clamped for the page only: 130 is published as 100, while the front still receives 130.
    Note(port, [percent](Unit& unit) { unit.percent = std::clamp(percent, 0, 100); });
    m_front.UnitProgress(port, percent);
}

void LineProgress::UnitSerial(const std::string& port, const std::string& serial)
{
    Note(port, [&serial](Unit& unit) { unit.serial = WithoutNul(serial); });
    m_front.UnitSerial(port, serial);
}

void LineProgress::UnitEnded(const UnitRecord& record, bool logged)
{
    Over(record.port);
    m_front.UnitEnded(record, logged);
}

void LineProgress::UnitPostponed(const std::string& port, std::string_view why)
{
    Over(port);
    m_front.UnitPostponed(port, why);
}

void LineProgress::Over(const std::string& port)
{
    // The end is noted before the port enters m_over; the other way round Note would return early
    // and the end would never be published.
    Note(port, [](Unit& unit) { unit.ended = true; });
    std::lock_guard lock(m_lock);
    m_over.insert(port);
}

// The waits are the real time's on purpose: they pace what goes to the database and end at once
// when the station ends; nothing waits for them.
void LineProgress::Work()
{
    std::unique_lock lock(m_lock);
    auto nextLook = std::chrono::steady_clock::now();
    while (!m_stop) {
        if (std::chrono::steady_clock::now() >= nextLook) {
            // The query runs unlocked so that a slow database does not hold up workers waiting in
            // Note.
            lock.unlock();
            const bool watched = Watched();
            lock.lock();
            nextLook = std::chrono::steady_clock::now() + kLook;
            if (watched && !m_watched)  // a page came: it gets every unit's state
                for (auto& [port, unit] : m_units)
                    unit.dirty = true;
            m_watched = watched;
        }
        if (std::map<std::string, Unit> due = TakeDue(); !due.empty()) {
            lock.unlock();
            Send(due);
            lock.lock();
            // Only the stop flag ends this pause, so changes made meanwhile merge: 10, 11 and 12
            // percent within 250 ms go out as one row with 12.
            m_changed.wait_for(lock, kEvery, [this] { return m_stop; });
            continue;
        }
        m_changed.wait_until(lock, nextLook, [this] {
            return m_stop || std::any_of(m_units.begin(), m_units.end(), [this](const auto& entry) {
                       return entry.second.dirty && (m_watched || entry.second.ended);
                   });
        });
    }
    // The last ends, which the pace may have held back.
    const std::map<std::string, Unit> due = TakeDue();
    lock.unlock();
    if (!due.empty())
        Send(due);
}

// Under the lock: what changed and is to be sent. Ended units whose row is there go while nobody
// watches too: a later page would show them.
std::map<std::string, LineProgress::Unit> LineProgress::TakeDue()
{
    std::map<std::string, Unit> due;
    // If a page saw a unit at 40 percent and then left, the unit's end is still sent; an end whose
    // port was never published is dropped below without a row.
    for (auto& [port, unit] : m_units)
        if (unit.dirty && (m_watched || (unit.ended && m_published.count(port)))) {
            due.emplace(port, unit);
            unit.dirty = false;
            if (unit.ended)
                m_published.erase(port);
            else
                m_published.insert(port);
        }
    std::erase_if(m_units,
                  [this](const auto& entry) { return entry.second.ended && (!entry.second.dirty || !m_watched); });
    return due;
}

bool LineProgress::Watched()
{
    if (!m_db.Open()) {
        m_db.Close();
        if (!m_db.Connect(m_url).empty())
            return false;
    }
    // PostgreSQL shows a 64-bit advisory key as two halves with objsubid 1: key 4294967301 appears
    // as classid 1 and objid 5. Reading pg_locks does not take the lock itself.
    const PgResult held = m_db.Exec(
        "SELECT EXISTS (SELECT 1 FROM pg_catalog.pg_locks WHERE locktype = 'advisory' AND granted "
        "AND database = (SELECT oid FROM pg_catalog.pg_database WHERE datname = current_database()) "
        "AND classid::bigint = ($1::bigint >> 32) AND objid::bigint = ($1::bigint & 4294967295) AND objsubid = 1)",
        {kLineWatchLock});
    return held.Ok() && held.Text(0, 0) == "t";
}

void LineProgress::Send(const std::map<std::string, Unit>& units)
{
    nlohmann::json list = nlohmann::json::array();
    for (const auto& [port, unit] : units)
        list.push_back({{"port", WithoutNul(port)},
                        {"serial", unit.serial.empty() ? nlohmann::json() : nlohmann::json(unit.serial)},
                        {"step", unit.step},
                        {"percent", unit.percent},
                        {"ended", unit.ended},
                        {"at", unit.at}});
    // A lost connection is not reopened here; Watched does that at its next look.
    if (!m_db.Open())
        return;
    m_db.Exec(
        "SELECT ovov.publish_progress($1::bigint, $2, $3::jsonb)",
        {std::to_string(m_station), m_secret, list.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)});
}
