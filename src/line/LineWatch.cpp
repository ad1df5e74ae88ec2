/*
 * Follows the line's tables on one thread and keeps the latest snapshot and a limited run of
 * numbered events for the server's threads. Start connects and reads the first snapshot before the
 * thread begins; from then on that thread alone uses m_db. Work turns notifications into progress
 * events or a due refresh, Publish numbers the events and wakes waiters, and EventsAfter hands
 * them out. m_lock guards the events, the snapshot and the stop flag.
 */
#include "line/LineWatch.h"

#include "line/LineSnapshot.h"
#include "station/LineReport.h"
#include "station/LineReportFormats.h"
#include "station/LineSchema.h"

#include <poll.h>
#include <sys/eventfd.h>

#include <nlohmann/json.hpp>

namespace {

using Json = nlohmann::ordered_json;

bool IsProgress(const std::string& payload)
{
    // Parsing with exceptions off gives a discarded value for bad JSON, which is no object, so
    // such a payload gives false and later counts as a changed row.
    const Json text = Json::parse(payload, nullptr, false);
    return text.is_object() && text.contains("kind") && text["kind"] == "progress";
}

// A progress announcement as the page takes it: only the fields it shows, of the types it
// expects; none when it is not one, or of another batch.
std::optional<std::string> ProgressEvent(const std::string& payload, const std::optional<std::string>& batch)
{
    const Json text = Json::parse(payload, nullptr, false);
    if (!IsProgress(payload))
        return std::nullopt;
    if (batch && !(text.contains("batch") && text["batch"].is_string() && text["batch"].get<std::string>() == *batch))
        return std::nullopt;
    // Of the type expected, or null: what comes from the database is not trusted to be.
    const auto textOf = [&text](const char* name) {
        return text.contains(name) && text[name].is_string() ? text[name] : Json();
    };
    const auto number = [&text](const char* name) {
        return text.contains(name) && text[name].is_number_integer() ? text[name] : Json(0);
    };
    Json event;
    event["station"] = number("station");
    event["port"] = textOf("port");
    event["serial"] = textOf("serial");
    event["step"] = textOf("step");
    event["percent"] = number("percent");
    event["ended"] = text.contains("ended") && text["ended"].is_boolean() && text["ended"].get<bool>();
    event["at"] = number("at");  // when the station saw it (ms since 1970): the delay to a page
    return event.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace

LineWatch::LineWatch(std::string url, std::optional<std::string> batch)
    : m_url(std::move(url)), m_batch(std::move(batch)), m_wake(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC))
{
}

LineWatch::~LineWatch()
{
    Stop();
}

// Listening starts before the caller reads a snapshot, so a change made between the two still
// arrives as a notification. With `watch` false, as for reports, the connection takes neither the
// lock nor the channel.
std::string LineWatch::Connect(PgConnection& db, bool watch)
{
    db.Close();
    if (std::string error = db.Connect(m_url); !error.empty())
        return "cannot connect: " + error;
    if (std::string error = PrepareLineSchema(db); !error.empty())
        return error;
    if (const std::vector<std::string> missing = MissingRights(db, LineUse::Page); !missing.empty())
        return "the role lacks " + missing.front() + " (the page needs SELECT on the line's tables)";
    if (!watch)
        return {};
    // Shared: several pages may watch the line at once.
    for (const std::string& statement :
         {std::string("SELECT pg_advisory_lock_shared(") + kLineWatchLock + ")", std::string("LISTEN ") + kLineChannel})
        if (const PgResult done = db.Exec(statement); !done.Ok())
            return db.ErrorText(done);
    return {};
}

std::string LineWatch::Start()
{
    if (std::string error = Connect(m_db, true); !error.empty())
        return error;
    std::string error;
    const std::string snapshot = ReadLineSnapshot(m_db, m_batch, error);
    if (!error.empty())
        return error;
    Publish("snapshot", snapshot);
    m_lastRefresh = std::chrono::steady_clock::now();
    m_thread = std::thread([this] { Work(); });
    return {};
}

// The flag is set under the lock so that a thread about to wait in EventsAfter cannot miss it. The
// condition variable wakes those threads and the eventfd wakes the poll in Work; nothing reads the
// eventfd back, so it stays signalled. A second call finds no thread to join.
void LineWatch::Stop()
{
    {
        std::lock_guard lock(m_lock);
        m_stop = true;
    }
    m_changed.notify_all();
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(m_wake.Get(), &one, sizeof one);
    if (m_thread.joinable())
        m_thread.join();
}

bool LineWatch::Stopped() const
{
    std::lock_guard lock(m_lock);
    return m_stop;
}

std::string LineWatch::Snapshot() const
{
    std::lock_guard lock(m_lock);
    return m_snapshot;
}

std::vector<LineWatch::Event> LineWatch::EventsAfter(std::uint64_t after, std::chrono::milliseconds wait) const
{
    std::unique_lock lock(m_lock);
    m_changed.wait_for(lock, wait, [&] { return m_stop || m_next - 1 > after; });
    if (m_stop)
        return {};
    // m_next - 1 is the newest number. With 10 to 14 kept and the snapshot numbered 12, a client
    // at 11 gets 12 to 14; one at 3 has lost 4 to 9 and gets the snapshot, then 13 and 14 on its
    // next call.
    const bool lagging = m_events.empty() || after + 1 < m_events.front().number;
    if (after == 0 || (lagging && m_next - 1 > after))
        return {Event{m_snapshotNumber, "snapshot", m_snapshot}};
    std::vector<Event> events;
    for (const Event& event : m_events)
        if (event.number > after)
            events.push_back(event);
    return events;
}

void LineWatch::Publish(std::string name, std::string data)
{
    {
        std::lock_guard lock(m_lock);
        if (name == "snapshot") {
            if (data == m_snapshot)
                return;
            m_snapshot = data;
            // The snapshot keeps the number its event is about to get, so a client handed the
            // snapshot goes on with the events after it.
            m_snapshotNumber = m_next;
        }
        m_events.push_back(Event{m_next++, std::move(name), std::move(data)});
        while (m_events.size() > kKept)
            m_events.pop_front();
    }
    m_changed.notify_all();
}

bool LineWatch::Refresh()
{
    std::string error;
    const std::string snapshot = ReadLineSnapshot(m_db, m_batch, error);
    // Set even when the read failed, so that Work waits before the next try; m_refreshDue then
    // keeps its value, and a change already noted is not lost.
    m_lastRefresh = std::chrono::steady_clock::now();
    if (!error.empty())
        return false;
    m_refreshDue = false;
    Publish("snapshot", snapshot);
    return true;
}

void LineWatch::TakeNotifications()
{
    for (const std::string& payload : m_db.TakeNotifications()) {
        if (!IsProgress(payload)) {
            m_refreshDue = true;  // a unit or station row changed
            continue;
        }
        if (const std::optional<std::string> event = ProgressEvent(payload, m_batch))
            Publish("progress", *event);
    }
}

// The waits are the real time's: they pace the reads from the database and end when the server
// stops.
void LineWatch::Work()
{
    using Clock = std::chrono::steady_clock;
    while (!Stopped()) {
        if (!m_db.Open()) {
            if (!Connect(m_db, true).empty()) {
                pollfd wake{m_wake.Get(), POLLIN, 0};
                ::poll(&wake, 1, static_cast<int>(std::chrono::milliseconds(kTick).count()));
                continue;
            }
            // Notifications sent while the connection was down are gone, so the tables are read
            // again.
            m_refreshDue = true;
        }
        const Clock::time_point now = Clock::now();
        const Clock::time_point due =
            m_lastRefresh + (m_refreshDue ? Clock::duration(kRefresh) : Clock::duration(kTick));
        if (now >= due) {
            Refresh();
            continue;
        }
        pollfd fds[2] = {{m_db.Socket(), POLLIN, 0}, {m_wake.Get(), POLLIN, 0}};
        // The cast cuts off fractions: with 0.4 ms left it gives 0, and poll would return at once,
        // over and over, until the time came. The added one makes it wait 1 ms.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(due - now).count() + 1;
        ::poll(fds, 2, static_cast<int>(left));
        if (fds[0].revents != 0)
            TakeNotifications();
    }
}

std::string LineWatch::Report(bool csv, std::string& error)
{
    // Server threads call this, so the lock lets one report at a time use m_reportDb; the watch's
    // own connection is left to its thread.
    std::lock_guard lock(m_reportLock);
    if (!m_reportDb.Open())
        if (error = Connect(m_reportDb, false); !error.empty())
            return {};
    const LineReport report = ReadLineReport(m_reportDb, m_batch);
    if (!report.error.empty()) {
        error = report.error;
        m_reportDb.Close();  // connected again next time, if it went
        return {};
    }
    return csv ? LineReportCsv(report) : LineReportJson(report);
}
