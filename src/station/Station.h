#pragma once

#include "platform/FileDescriptor.h"
#include "station/AuditLog.h"
#include "station/SerialAllocator.h"
#include "station/StationContext.h"
#include "station/UnitRun.h"

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

struct StationTally {
    int done = 0;
    int failed = 0;
};

// A production line: every transmitter plugged in (in boot mode or with the loader running) is a
// unit, named by its USB port, and gets the upgrade of `ovov upgrade` in a session of its own,
// up to setup.maxUnits at once. A unit that leaves and comes back during its own upgrade (as the
// flash loader) stays the same unit; once a unit has ended, its port is not programmed again
// until the transmitter was unplugged.
//
// The front end waits until one of Fds() is readable (or a while has passed) and calls Poll();
// Poll and everything else but the observer's calls run on that one thread.
class Station {
public:
    Station(const StationSetup& setup, DevicePlatform& platform, Clock& clock, TraceSink& trace, UnitLedger& ledger,
            StationObserver& observer);
    // A station on its own, with its state file and audit log (both opened by the caller).
    Station(const StationSetup& setup, DevicePlatform& platform, Clock& clock, TraceSink& trace,
            SerialAllocator& serials, AuditLog& log, StationObserver& observer);
    // Takes no new units and waits for the running ones.
    ~Station();
    Station(const Station&) = delete;
    Station& operator=(const Station&) = delete;

    // Records, as interrupted, the units that took a number under a station that is gone and
    // never ended. An empty text, or why the ledger could not take them (the station should not
    // start then).
    std::string RecoverInterrupted();

    // The device monitor and the units' ends.
    [[nodiscard]] std::vector<int> Fds() const;
    // Takes the device events and the ended units, keeps the ledger going, looks at the ports,
    // and starts units on the ports that wait, as far as the limit allows, new units are taken
    // and the ledger can take numbers.
    void Poll();
    // No new units from now on; the running ones go on.
    void StopAccepting();
    [[nodiscard]] bool Accepting() const { return m_accepting; }
    [[nodiscard]] std::size_t RunningUnits() const { return m_units.size(); }
    // Whether no running unit is inside its flash write window.
    [[nodiscard]] bool MayStopNow() const;
    // Waits until no unit runs (tests; a front end waits on Fds()).
    void WaitForUnits();
    [[nodiscard]] StationTally Tally() const;

private:
    // The ledger is `ledger`, or `owned` when that is null.
    Station(const StationSetup& setup, DevicePlatform& platform, Clock& clock, TraceSink& trace,
            std::unique_ptr<UnitLedger> owned, UnitLedger* ledger, StationObserver& observer);

    enum class PortState { Waiting, Running, Ended };
    struct Port {
        std::string key;
        std::string usbSerial;
        PortState state = PortState::Waiting;
        bool presentAtStart = false;  // plugged in before the station started
    };

    void TakeEvents();
    void Reap();
    void LookAtPorts();
    void StartWaiting();
    void TellSharedTranslators(const std::vector<std::pair<std::string, std::string>>& present);
    void OnUnitEnded(const std::string& port, const UnitEnd& end);  // on the unit's worker
    Port* Find(const std::string& key);

    void WatchLedger();

    const StationSetup& m_setup;
    std::unique_ptr<UnitLedger> m_ownLedger;  // the state file's and the log's, when given those
    StationContext m_context;
    FileDescriptor m_wake;  // an eventfd: a unit has ended
    std::vector<DeviceEvent> m_events;
    std::unique_ptr<DeviceMonitor> m_monitor;
    std::vector<Port> m_ports;  // in the order they were first seen
    std::set<std::string> m_arrivals;  // nodes announced since the last look at the ports
    std::map<std::string, std::unique_ptr<UnitRun>> m_units;
    bool m_firstLook = true;
    bool m_accepting = true;
    bool m_ledgerReachable = true;

    mutable std::mutex m_lock;  // what the units' workers report
    std::condition_variable m_changed;
    std::vector<std::string> m_finished;
    std::vector<std::string> m_postponed;  // ports whose unit could take no number
    StationTally m_tally;
    bool m_broken = false;
};
