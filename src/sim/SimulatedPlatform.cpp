/*
 * Presents simulated transmitters and other USB devices as a device tree that is built anew on
 * each scan. A transmitter's index in the list fixes its port, node and serial, and OpenNode finds
 * it again by comparing node names. The monitor is a poller: it compares two snapshots of
 * PresentNodes and turns the differences into events. The platform's lock covers only its own
 * lists and settings; transmitters are asked after it is released.
 */
#include "sim/SimulatedPlatform.h"

#include "platform/IntervalTimer.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>

namespace {

constexpr const char* kBusKey = "/sys/devices/sim/usb1";

std::string PortName(std::size_t index)
{
    return "1-" + std::to_string(index + 1);
}

std::string TargetNode(std::size_t index)
{
    return "/dev/sg-sim" + std::to_string(index);
}

std::string TargetSerial(std::size_t index)
{
    const std::string number = std::to_string(index + 1);
    // Index 0 gives "1" and three zeros, hence SIM0001. The size test keeps the unsigned
    // subtraction from wrapping once the number has more than four digits.
    return "SIM" + std::string(number.size() < 4 ? 4 - number.size() : 0, '0') + number;
}

// What stands behind a node that opens but answers nothing the boot ROM would.
class SilentTransport final : public BootTransport {
public:
    explicit SilentTransport(std::string nodePath) : m_nodePath(std::move(nodePath)) {}
    bool Transfer(BootCommand&) override
    {
        // Callers see an ordinary command timeout; the command's buffer, residual and status are
        // left as they were.
        errno = ETIMEDOUT;
        return false;
    }
    [[nodiscard]] std::string Describe() const override { return m_nodePath; }
    [[nodiscard]] int NativeHandle() const override { return 0x51; }

private:
    std::string m_nodePath;
};

std::string NodeName(const std::string& nodePath)
{
    const std::size_t slash = nodePath.rfind('/');
    // "/dev/sg-sim0" becomes "sg-sim0"; a path without a slash is returned whole.
    return slash == std::string::npos ? nodePath : nodePath.substr(slash + 1);
}

// usb device -> interface -> SCSI generic nodes, as the kernel lays out a mass-storage device
// (the SCSI host, target and device between interface and node add nothing here).
void AddUsbDevice(std::vector<DeviceNode>& nodes, const std::string& port, const std::string& vendor,
                  const std::string& product, const std::string& serial, const std::string& productName,
                  const std::vector<std::string>& nodePaths)
{
    DeviceNode usb;
    usb.key = std::string(kBusKey) + "/" + port;
    usb.subsystem = "usb";
    usb.devType = "usb_device";
    usb.name = port;
    usb.serial = serial;
    // The port stands in for a missing serial, so two devices of the same model without serials
    // still get different instance ids.
    usb.instanceId = UsbInstanceId(vendor, product, serial.empty() ? port : serial);
    usb.friendlyName = productName;
    // Pushed as a copy, because the interface below still needs this node's key as its parent.
    nodes.push_back(usb);

    DeviceNode interface;
    interface.name = port + ":1.0";
    interface.key = usb.key + "/" + interface.name;
    interface.parentKey = usb.key;
    interface.instanceId = interface.key;
    interface.subsystem = "usb";
    interface.devType = "usb_interface";
    nodes.push_back(interface);

    for (const std::string& path : nodePaths) {
        DeviceNode node;
        node.name = NodeName(path);
        node.key = interface.key + "/scsi_generic/" + node.name;
        node.parentKey = interface.key;
        node.instanceId = node.key;
        node.subsystem = "scsi_generic";
        node.devNode = path;
        nodes.push_back(node);
    }
}

class SimulatedMonitor final : public DeviceMonitor {
public:
    // The first snapshot is taken here, so nodes already present raise no arrival; only later
    // changes are reported.
    SimulatedMonitor(SimulatedPlatform& platform, Handler handler)
        : m_platform(platform),
          m_handler(std::move(handler)),
          m_timer(std::chrono::milliseconds(100)),
          m_last(platform.PresentNodes())
    {
    }

    [[nodiscard]] int Fd() const override { return m_timer.Fd(); }
    bool Wait(std::chrono::milliseconds timeout) override { return m_timer.Wait(timeout); }

    void Dispatch() override
    {
        m_timer.Drain();  // the check below runs whether a tick passed or not

        std::vector<SimulatedPlatform::PresentNode> now = m_platform.PresentNodes();
        std::vector<DeviceEvent> events;
        // Removals are collected before arrivals. A transmitter that left and came back between
        // two calls has a new identity, say key#3 after key#1, and is reported as removed and then
        // added.
        for (const auto& before : m_last)
            if (!Contains(now, before.identity))
                events.push_back(WithKind(before.event, DeviceEvent::Kind::Removal));
        for (const auto& node : now)
            if (!Contains(m_last, node.identity))
                events.push_back(WithKind(node.event, DeviceEvent::Kind::Arrival));
        // The snapshot is replaced before the handler runs, so a handler that calls Dispatch again
        // does not get the same changes twice.
        m_last = std::move(now);
        for (const DeviceEvent& event : events)
            if (m_handler)
                m_handler(event);
    }

private:
    static bool Contains(const std::vector<SimulatedPlatform::PresentNode>& nodes, const std::string& identity)
    {
        return std::any_of(nodes.begin(), nodes.end(),
                           [&identity](const auto& node) { return node.identity == identity; });
    }
    static DeviceEvent WithKind(DeviceEvent event, DeviceEvent::Kind kind)
    {
        event.kind = kind;
        return event;
    }

    SimulatedPlatform& m_platform;
    Handler m_handler;
    IntervalTimer m_timer;
    std::vector<SimulatedPlatform::PresentNode> m_last;
};

}  // namespace

// The list is filled from the member, not from the moved-from parameter. This relies on m_target
// being declared ahead of m_targets.
SimulatedPlatform::SimulatedPlatform(std::shared_ptr<SimulatedTransmitter> target)
    : m_target(std::move(target)), m_targets{m_target}
{
}

// Targets are only ever appended, so a returned node name keeps meaning the same transmitter.
std::string SimulatedPlatform::AddTarget(std::shared_ptr<SimulatedTransmitter> target)
{
    std::lock_guard lock(m_lock);
    m_targets.push_back(std::move(target));
    return TargetNode(m_targets.size() - 1);
}

std::string SimulatedPlatform::TargetPort(std::size_t index)
{
    return std::string(kBusKey) + "/" + PortName(index);
}

// Hands out a copy, so callers can talk to the transmitters without holding the platform's lock,
// and the shared pointers keep them alive meanwhile.
std::vector<std::shared_ptr<SimulatedTransmitter>> SimulatedPlatform::Targets()
{
    std::lock_guard lock(m_lock);
    return m_targets;
}

// Returns null for the nodes of other devices, which PresentNodes uses to tell the two kinds
// apart.
std::shared_ptr<SimulatedTransmitter> SimulatedPlatform::TargetAt(const std::string& nodePath)
{
    const auto targets = Targets();
    for (std::size_t i = 0; i < targets.size(); ++i)
        if (nodePath == TargetNode(i))
            return targets[i];
    return nullptr;
}

DeviceTree SimulatedPlatform::Scan()
{
    std::vector<DeviceNode> nodes;
    // Asked outside the platform's lock: a transmitter locks itself.
    const auto targets = Targets();
    // An absent transmitter is skipped but keeps its index: with the first one unplugged, the
    // second still appears on port 1-2.
    for (std::size_t i = 0; i < targets.size(); ++i)
        if (targets[i]->IsPresent())
            AddUsbDevice(nodes, PortName(i), "0416", "b190", TargetSerial(i), "Boot Device", {TargetNode(i)});
    std::lock_guard lock(m_lock);
    // Other devices are numbered after all transmitters, absent ones included: with two
    // transmitters the first other device is on 1-3. Adding a transmitter therefore moves them up
    // one port and changes their keys.
    std::size_t port = targets.size();
    for (const OtherDevice& other : m_others)
        AddUsbDevice(nodes, PortName(port++), other.vendorId, other.productId, other.serial, other.product,
                     other.nodes);
    return DeviceTree(std::move(nodes));
}

DeviceHandle SimulatedPlatform::OpenNode(const std::string& nodePath)
{
    bool silent = false;
    {
        std::lock_guard lock(m_lock);
        // A configured error is looked up first, so it wins even for a node that is absent or
        // belongs to another device.
        if (const auto error = m_openErrors.find(nodePath); error != m_openErrors.end()) {
            errno = error->second;
            return nullptr;
        }
        // Copied while the lock is held, since it is needed after the lock is gone.
        silent = m_targetSilent;
        for (const OtherDevice& other : m_others)
            if (std::find(other.nodes.begin(), other.nodes.end(), nodePath) != other.nodes.end())
                return std::make_shared<SilentTransport>(nodePath);
    }
    // Has to come after the locked block: TargetAt takes the same non-recursive mutex through
    // Targets.
    const std::shared_ptr<SimulatedTransmitter> target = TargetAt(nodePath);
    // Presence is tested before silence, so an unplugged transmitter gives ENOENT even while the
    // targets are set silent.
    if (!target || !target->IsPresent()) {
        errno = ENOENT;
        return nullptr;
    }
    if (silent)
        return std::make_shared<SilentTransport>(nodePath);
    // Can still return null with ENODEV when the transmitter leaves between the check above and
    // this call.
    return target->Open();
}

std::unique_ptr<DeviceMonitor> SimulatedPlatform::CreateMonitor(DeviceMonitor::Handler handler)
{
    // The monitor keeps a reference to this platform, which therefore has to outlive it.
    return std::make_unique<SimulatedMonitor>(*this, std::move(handler));
}

void SimulatedPlatform::AddOtherDevice(OtherDevice device)
{
    std::lock_guard lock(m_lock);
    m_others.push_back(std::move(device));
}

void SimulatedPlatform::RemoveOtherDevice(const std::string& serial)
{
    std::lock_guard lock(m_lock);
    // Removes each device with this serial; an empty string matches all those that were added
    // without one.
    std::erase_if(m_others, [&serial](const OtherDevice& device) { return device.serial == serial; });
}

void SimulatedPlatform::SetOpenError(const std::string& nodePath, int error)
{
    std::lock_guard lock(m_lock);
    // Zero erases the entry rather than storing it, because OpenNode treats any entry found as a
    // failure.
    if (error == 0)
        m_openErrors.erase(nodePath);
    else
        m_openErrors[nodePath] = error;
}

void SimulatedPlatform::SetTargetSilent(bool silent)
{
    std::lock_guard lock(m_lock);
    m_targetSilent = silent;
}

std::vector<SimulatedPlatform::PresentNode> SimulatedPlatform::PresentNodes()
{
    std::vector<PresentNode> present;
    const DeviceTree tree = Scan();
    for (const DeviceNode& node : tree.Nodes()) {
        // USB devices and their interfaces are left out, so one transmitter yields one event per
        // change instead of three.
        if (!node.IsGenericScsiNode())
            continue;
        // Each appearance of a transmitter is a new device, even when no scan saw it gone.
        const std::shared_ptr<SimulatedTransmitter> target = TargetAt(node.devNode);
        // Other devices have no generation; their identity is the key alone, so one removed and
        // added again on the same port between two snapshots shows no change.
        const std::string generation = target ? "#" + std::to_string(target->Generation()) : std::string();
        present.push_back(
            {node.key + generation, DeviceEvent{DeviceEvent::Kind::Arrival, node.subsystem, node.key, node.devNode}});
    }
    return present;
}
