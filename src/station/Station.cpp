/*
 * Runs an upgrade for each USB port from one polling thread, while the units' workers report their
 * ends. Poll takes device events, reaps ended units, checks the ledger, compares the ports with
 * the devices present and starts units on waiting ports. A port goes from Waiting to Running to
 * Ended, or back to Waiting when its unit was postponed, and is forgotten once its device is gone
 * and it is not running. OnUnitEnded fills lists under m_lock and signals the eventfd; Reap
 * empties them, so the workers' reports never touch m_ports or m_units directly.
 */
#include "station/Station.h"

#include "device/TargetList.h"
#include "station/FileLedger.h"
#include "station/UsbTopology.h"
#include "station/UtcTime.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

Station::Station(const StationSetup& setup, DevicePlatform& platform, Clock& clock, TraceSink& trace,
                 UnitLedger& ledger, StationObserver& observer)
    : Station(setup, platform, clock, trace, nullptr, &ledger, observer)
{
}

Station::Station(const StationSetup& setup, DevicePlatform& platform, Clock& clock, TraceSink& trace,
                 SerialAllocator& serials, AuditLog& log, StationObserver& observer)
    : Station(setup, platform, clock, trace, std::make_unique<FileLedger>(serials, log), nullptr, observer)
{
}

// The order of the members matters: m_context refers to the ledger in m_ownLedger, and the
// monitor's handler fills m_events, so each of those two must be declared before its user.
Station::Station(const StationSetup& setup, DevicePlatform& platform, Clock& clock, TraceSink& trace,
                 std::unique_ptr<UnitLedger> owned, UnitLedger* ledger, StationObserver& observer)
    : m_setup(setup),
      m_ownLedger(std::move(owned)),
      m_context{setup, platform, clock, trace, ledger ? *ledger : *m_ownLedger, observer},
      m_wake(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)),
      // Events only from here on: what is plugged in already is seen by the first look.
      m_monitor(platform.CreateMonitor([this](const DeviceEvent& event) { m_events.push_back(event); }))
{
}

Station::~Station()
{
    StopAccepting();
    WaitForUnits();
    // The units share this ledger, so it is finished after the last of them has been joined.
    m_context.ledger.FinishMaintaining();
}

std::string Station::RecoverInterrupted()
{
    // Without an exit code mapping, the interrupted units are recorded with status 1.
    return m_context.ledger.RecoverInterrupted(m_context.observer,
                                               m_setup.exitCodeFor ? m_setup.exitCodeFor(Outcome::Failed) : 1);
}

std::vector<int> Station::Fds() const
{
    std::vector<int> fds{m_wake.Get()};
    if (m_monitor && m_monitor->Fd() >= 0)
        fds.push_back(m_monitor->Fd());
    return fds;
}

void Station::Poll()
{
    // Events first, while the units that sent them still count as running: a unit that came back
    // as the loader during its own upgrade must not look like a new one.
    TakeEvents();
    // Reaping before StartWaiting frees places under maxUnits within the same pass.
    Reap();
    WatchLedger();
    LookAtPorts();
    StartWaiting();
}

void Station::StopAccepting()
{
    m_accepting = false;
}

bool Station::MayStopNow() const
{
    return std::all_of(m_units.begin(), m_units.end(), [](const auto& unit) { return unit.second->MayStopNow(); });
}

void Station::WaitForUnits()
{
    for (;;) {
        Reap();
        if (m_units.empty())
            return;
        std::unique_lock lock(m_lock);
        // An end reported before this wait is already in m_finished, so the wait returns at once
        // and no wake-up is lost.
        m_changed.wait(lock, [this] { return !m_finished.empty(); });
    }
}

StationTally Station::Tally() const
{
    std::lock_guard lock(m_lock);
    return m_tally;
}

void Station::TakeEvents()
{
    // Dispatch runs the handler given in the constructor, which fills m_events.
    if (m_monitor)
        m_monitor->Dispatch();
    for (const DeviceEvent& event : m_events) {
        if (event.kind == DeviceEvent::Kind::Arrival) {
            m_arrivals.insert(event.key);
            continue;
        }
        // Events are taken in order: an arrival followed by a removal of the same node leaves
        // nothing, the reverse leaves the arrival.
        m_arrivals.erase(event.key);
        // Unplugged: a port that ended may be programmed again, one that waited no longer waits.
        std::erase_if(m_ports, [&event](const Port& port) {
            return port.state != PortState::Running && IsAtPort(event.key, port.key);
        });
    }
    m_events.clear();
}

void Station::Reap()
{
    std::uint64_t count = 0;
    // Reading sets the eventfd back to zero, and must come before the swap: an end reported
    // between the two then costs one needless Poll instead of being left without a wake-up. With
    // nothing to read it returns at once, as the descriptor does not block.
    [[maybe_unused]] const ssize_t drained = ::read(m_wake.Get(), &count, sizeof count);
    std::vector<std::string> finished;
    std::vector<std::string> postponed;
    bool broken = false;
    {
        // The lists are taken out under the lock and handled without it, so that joining one
        // worker does not hold up the reports of others.
        std::lock_guard lock(m_lock);
        finished.swap(m_finished);
        postponed.swap(m_postponed);
        broken = m_broken;
    }
    // A postponed unit's port waits again and may start in this same Poll; an ended one stays
    // closed until its device is gone.
    for (const std::string& key : finished) {
        m_units.erase(key);  // its job has ended: this only joins its worker
        if (Port* port = Find(key))
            port->state = std::find(postponed.begin(), postponed.end(), key) != postponed.end() ? PortState::Waiting
                                                                                                : PortState::Ended;
    }
    // m_broken is never cleared, so the station takes no new units from here on, while running
    // ones go on.
    if (broken)
        StopAccepting();
}

void Station::WatchLedger()
{
    m_context.ledger.Maintain(m_context.observer);
    const bool reachable = m_context.ledger.Reachable();
    // The observer hears of changes only. The flag starts as true, so a ledger that is reachable
    // from the start causes no call.
    if (reachable != m_ledgerReachable)
        m_context.observer.LedgerReachable(reachable);
    m_ledgerReachable = reachable;
}

void Station::LookAtPorts()
{
    // Several nodes of one device make one entry, with the serial of the first.
    std::vector<std::pair<std::string, std::string>> present;  // port, USB serial
    for (const TargetNodeInfo& target : ListTargetNodes(m_context.platform))
        if (std::none_of(present.begin(), present.end(), [&](const auto& p) { return p.first == target.usbKey; }))
            present.emplace_back(target.usbKey, target.serial);

    // Also forgets ports whose removal brought no event. A running port stays, since its device
    // may vanish for a while during the upgrade.
    std::erase_if(m_ports, [&present](const Port& port) {
        return port.state != PortState::Running &&
               std::none_of(present.begin(), present.end(), [&port](const auto& p) { return p.first == port.key; });
    });
    for (const auto& [foundKey, serial] : present) {
        const std::string& key = foundKey;  // a lambda captures no structured binding in clang 14
        if (Find(key))
            continue;
        // A new transmitter counts once udev has announced its node (and so may have given the
        // user access to it); what was there at the start counts at once.
        const bool announced = std::any_of(m_arrivals.begin(), m_arrivals.end(),
                                           [&key](const std::string& node) { return IsAtPort(node, key); });
        if (m_firstLook || announced)
            m_ports.push_back(Port{key, serial, PortState::Waiting, m_firstLook});
    }
    if (m_firstLook)
        TellSharedTranslators(present);
    m_firstLook = false;
    // An arrival at a known port has served its purpose. One whose port is not listed yet is kept
    // for a later look, until its removal.
    std::erase_if(m_arrivals, [this](const std::string& node) {
        return std::any_of(m_ports.begin(), m_ports.end(),
                           [&node](const Port& port) { return IsAtPort(node, port.key); });
    });
}

// Full-speed units behind one single-TT hub share its 12 Mbit/s: the line runs slower than its
// units would alone, and whoever built it should know.
void Station::TellSharedTranslators(const std::vector<std::pair<std::string, std::string>>& present)
{
    std::vector<UsbUnitPath> paths;
    // Ports whose USB path cannot be read are left out of the comparison.
    for (const auto& port : present)
        if (std::optional<UsbUnitPath> path = ReadUsbPath(port.first))
            paths.push_back(std::move(*path));
    for (const SharedTranslator& shared : SharedTranslators(paths))
        m_context.observer.Notice(SharedTranslatorText(shared));
}

void Station::StartWaiting()
{
    for (Port& port : m_ports) {
        // Checked again for each port because m_units grows in this loop: with a limit of 2, one
        // unit running and three ports waiting, one is started and the next check returns.
        if (!m_accepting || !m_ledgerReachable || (m_setup.maxUnits > 0 && m_units.size() >= m_setup.maxUnits))
            return;
        if (port.state != PortState::Waiting)
            continue;
        port.state = PortState::Running;
        auto unit =
            std::make_unique<UnitRun>(m_context, port.key, port.usbSerial, port.presentAtStart,
                                      [this](const std::string& key, const UnitEnd& end) { OnUnitEnded(key, end); });
        // The reference stays valid after the move below, which hands over the pointer and leaves
        // the unit where it is.
        UnitRun& started = *unit;
        m_units.emplace(port.key, std::move(unit));
        started.Start();
    }
}

void Station::OnUnitEnded(const std::string& port, const UnitEnd& end)
{
    {
        std::lock_guard lock(m_lock);
        m_finished.push_back(port);
        // A postponed unit counts neither as done nor as failed, since its port will be tried
        // again.
        if (end.postponed)
            m_postponed.push_back(port);
        else
            ++(end.ok ? m_tally.done : m_tally.failed);
        m_broken = m_broken || end.stationBroken;
    }
    const std::uint64_t one = 1;
    // Wakes a front end that waits on Fds(). Several ends before the next read add up to one
    // wake-up, and Reap takes them together.
    [[maybe_unused]] const ssize_t written = ::write(m_wake.Get(), &one, sizeof one);
    m_changed.notify_all();
}

Station::Port* Station::Find(const std::string& key)
{
    const auto found =
        std::find_if(m_ports.begin(), m_ports.end(), [&key](const Port& port) { return port.key == key; });
    // The pointer holds until m_ports next gains or loses an entry.
    return found == m_ports.end() ? nullptr : &*found;
}
