#pragma once

#include "platform/FileDescriptor.h"
#include "station/PgConnection.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

// The line's database as the page server sees it: one connection that holds the watch lock (so
// that stations publish their units' progress), listens on the line's channel and reads the
// page's snapshot again when something changed (at most every kRefresh, and every kTick so that a
// station falling silent shows), and one for the reports downloaded. What it reads becomes a
// numbered stream of events ("snapshot": the whole page's data; "progress": one unit) that the
// page's clients follow, each at its own pace.
class LineWatch {
public:
    static constexpr std::chrono::milliseconds kRefresh{200};
    static constexpr std::chrono::seconds kTick{1};
    static constexpr std::size_t kKept = 512;  // events kept for clients that lag behind

    struct Event {
        std::uint64_t number = 0;
        std::string name;  // "snapshot" or "progress"
        std::string data;  // JSON
    };

    LineWatch(std::string url, std::optional<std::string> batch);
    ~LineWatch();
    LineWatch(const LineWatch&) = delete;
    LineWatch& operator=(const LineWatch&) = delete;

    // Connects, checks the role's rights and reads the first snapshot; then follows the line on a
    // thread of its own (connecting again when the database went). An empty text, or why not.
    std::string Start();
    void Stop();

    // The latest snapshot (JSON).
    [[nodiscard]] std::string Snapshot() const;
    // The events after `after` (0: the latest snapshot first), waiting at most `wait` for one; none
    // when the wait ended or the watch stopped. A client that lagged behind the events kept gets
    // the latest snapshot and goes on from there.
    std::vector<Event> EventsAfter(std::uint64_t after, std::chrono::milliseconds wait) const;
    [[nodiscard]] bool Stopped() const;

    // The report as ovov station report --json / --csv gives it, read now; empty with `error` set
    // when it could not be read.
    std::string Report(bool csv, std::string& error);

private:
    std::string Connect(PgConnection& db, bool watch);
    void Work();
    bool Refresh();
    void Publish(std::string name, std::string data);
    void TakeNotifications();

    const std::string m_url;
    const std::optional<std::string> m_batch;

    PgConnection m_db;  // the thread's (Start's before it)
    std::chrono::steady_clock::time_point m_lastRefresh{};
    bool m_refreshDue = false;

    std::mutex m_reportLock;
    PgConnection m_reportDb;

    mutable std::mutex m_lock;
    mutable std::condition_variable m_changed;
    std::deque<Event> m_events;
    std::uint64_t m_next = 1;
    std::string m_snapshot;
    std::uint64_t m_snapshotNumber = 0;
    bool m_stop = false;

    FileDescriptor m_wake;  // an eventfd: stop
    std::thread m_thread;
};
