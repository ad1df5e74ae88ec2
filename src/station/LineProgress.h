#pragma once

#include "station/PgConnection.h"
#include "station/StationObserver.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>

// What a station on a line's database tells a page of the line while its units run: each unit's
// step and percentage, published through the database (ovov.publish_progress, which announces it
// on the line's channel). It stands between the station and its front end's observer and passes
// everything on unchanged.
//
// Publishing costs the station nothing it waits for: the units' workers only note the latest
// state; a thread of its own, with a connection of its own, sends what changed at most every
// kEvery, and only while a page server watches the line (holds kLineWatchLock), which it looks
// at every kLook. Without a page the cost is that connection and one small query per kLook.
// Progress is shown, never relied on: a failure to publish is passed over.
class LineProgress final : public StationObserver {
public:
    static constexpr std::chrono::milliseconds kEvery{250};
    static constexpr std::chrono::seconds kLook{5};

    // `station` and `secret`: the station's row as its ledger registered it.
    LineProgress(StationObserver& front, std::string url, std::int64_t station, std::string secret);
    ~LineProgress() override;
    LineProgress(const LineProgress&) = delete;
    LineProgress& operator=(const LineProgress&) = delete;

    void UnitStarted(const std::string& port) override;
    void UnitText(const std::string& port, Text kind, std::string_view text) override;
    void UnitProgress(const std::string& port, int percent) override;
    void UnitMessage(const std::string& port, std::string_view text) override { m_front.UnitMessage(port, text); }
    void UnitQuestion(const std::string& port, std::string_view text, bool answer) override
    {
        m_front.UnitQuestion(port, text, answer);
    }
    void UnitWarning(const std::string& port, std::string_view title, std::string_view text) override
    {
        m_front.UnitWarning(port, title, text);
    }
    void UnitSerial(const std::string& port, const std::string& serial) override;
    void UnitEnded(const UnitRecord& record, bool logged) override;
    void UnitPostponed(const std::string& port, std::string_view why) override;
    void LedgerReachable(bool reachable) override { m_front.LedgerReachable(reachable); }
    void LedgerRetrying(std::string_view why) override { m_front.LedgerRetrying(why); }
    void Notice(std::string_view text) override { m_front.Notice(text); }

private:
    struct Unit {
        std::string serial;
        std::string step;
        int percent = 0;
        bool ended = false;
        bool dirty = true;
        long long at = 0;  // when it last changed: ms since 1970
    };

    template <typename Change>
    void Note(const std::string& port, Change change);
    void Over(const std::string& port);
    std::map<std::string, Unit> TakeDue();
    void Work();
    bool Watched();
    void Send(const std::map<std::string, Unit>& units);

    StationObserver& m_front;
    const std::string m_url;
    const std::int64_t m_station;
    const std::string m_secret;

    std::mutex m_lock;  // everything below but the connection (the thread's own)
    std::condition_variable m_changed;
    std::map<std::string, Unit> m_units;  // by port
    std::set<std::string> m_published;  // ports whose row the database holds
    std::set<std::string> m_over;  // ports whose unit has ended
    bool m_watched = false;
    bool m_stop = false;

    PgConnection m_db;
    std::thread m_thread;  // last: it uses everything above
};
