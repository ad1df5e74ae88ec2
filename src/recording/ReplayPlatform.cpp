/*
 * Plays a recording back through one cursor over its entries. Scans and answered commands move it
 * on: entries that fall due change the present transmitters or the pending open failures, and a
 * command must match the next recorded one to get its answer. Opened transports hand their
 * commands to Answer, while monitors compare the present list with their last look. One mutex
 * guards the changing state, and functions ending in Locked expect it held. Transports and
 * monitors refer to the platform, which must outlive them.
 */
#include "recording/ReplayPlatform.h"

#include "platform/IntervalTimer.h"
#include "recording/RecordingFormat.h"
#include "recording/Sha256.h"
#include "session/VirtualClock.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

// The replayed transmitter behind one node.
class ReplayTransport final : public BootTransport {
public:
    ReplayTransport(ReplayPlatform& platform, std::string node) : m_platform(platform), m_node(std::move(node)) {}
    bool Transfer(BootCommand& command) override { return m_platform.Answer(m_node, command); }
    [[nodiscard]] std::string Describe() const override { return m_node + " (replayed)"; }
    [[nodiscard]] int NativeHandle() const override { return 0x5E; }

private:
    ReplayPlatform& m_platform;
    std::string m_node;
};

// Reports the transmitters that came and went since it last looked, like the simulated line's.
class ReplayMonitor final : public DeviceMonitor {
public:
    // The devices present at creation are the starting point, so the handler hears only of later
    // changes. PresentDevices is used and not Scan, since a scan is counted and could bring
    // recorded events forward.
    ReplayMonitor(ReplayPlatform& platform, Handler handler)
        : m_platform(platform),
          m_handler(std::move(handler)),
          m_timer(std::chrono::milliseconds(100)),
          m_last(platform.PresentDevices())
    {
    }
    [[nodiscard]] int Fd() const override { return m_timer.Fd(); }
    bool Wait(std::chrono::milliseconds timeout) override { return m_timer.Wait(timeout); }
    void Dispatch() override
    {
        m_timer.Drain();
        const std::vector<RecordedDevice> now = m_platform.PresentDevices();
        std::vector<DeviceEvent> events;
        // Removals are queued before arrivals, so a device that changed at the same port leaves
        // before it comes back. A device with two nodes gives two events.
        for (const RecordedDevice& before : m_last)
            if (std::find(now.begin(), now.end(), before) == now.end())
                for (const std::string& node : before.nodes)
                    events.push_back({DeviceEvent::Kind::Removal, "scsi_generic", before.port + "/" + node, node});
        for (const RecordedDevice& device : now)
            if (std::find(m_last.begin(), m_last.end(), device) == m_last.end())
                for (const std::string& node : device.nodes)
                    events.push_back({DeviceEvent::Kind::Arrival, "scsi_generic", device.port + "/" + node, node});
        // Updated before the handlers run, so that a handler which dispatches again does not get
        // the same changes twice. The platform's mutex is free by now, which lets a handler scan
        // or open nodes.
        m_last = now;
        for (const DeviceEvent& event : events)
            if (m_handler)
                m_handler(event);
    }

private:
    ReplayPlatform& m_platform;
    Handler m_handler;
    IntervalTimer m_timer;
    std::vector<RecordedDevice> m_last;
};

bool IsDrive(const std::string& node)
{
    return node.size() == 2 && node[1] == ':';
}

// Gives empty text when no difference is found; the caller has already checked that the lengths
// agree. With 06 72 recorded and 06 73 sent, the text names byte 1, recorded 0x72, sent 0x73.
std::string DataDifference(const RecordedCommand& recorded, std::span<const std::uint8_t> sent)
{
    if (!recorded.sent.empty() || recorded.length == 0) {
        for (std::size_t i = 0; i < sent.size() && i < recorded.sent.size(); ++i)
            if (sent[i] != recorded.sent[i])
                return "the data sent differs at byte " + std::to_string(i) + ": recorded 0x" +
                       HexText(std::span(&recorded.sent[i], 1)) + ", sent 0x" + HexText(sent.subspan(i, 1));
        return {};
    }
    const std::string hash = Sha256Hex(sent);
    if (hash == recorded.sentSha256)
        return {};
    return "the data sent differs: recorded SHA-256 " + recorded.sentSha256 + ", sent SHA-256 " + hash;
}

}  // namespace

std::string CommandSummary(const std::array<std::uint8_t, 10>& cdb, bool dataIn, std::uint32_t length)
{
    return HexText(cdb, " ") + (dataIn ? " in " : " out ") + std::to_string(length) + " bytes";
}

ReplayPlatform::ReplayPlatform(Recording recording, VirtualClock* clock)
    : m_recording(std::move(recording)), m_clock(clock)
{
    std::lock_guard lock(m_lock);
    ApplyEventsLocked();  // the transmitters there before the first command
}

DeviceTree ReplayPlatform::Scan()
{
    {
        std::lock_guard lock(m_lock);
        // Counted before events apply, so the first scan after a command is number 1. The block
        // then frees the mutex, which is not recursive and which PresentDevices locks again.
        ++m_scansSinceCommand;
        ApplyEventsLocked();
    }
    std::vector<DeviceNode> nodes;
    for (const RecordedDevice& device : PresentDevices()) {
        DeviceNode usb;
        usb.key = device.port;
        usb.subsystem = "usb";
        usb.devType = "usb_device";
        usb.name = device.port.substr(device.port.rfind('/') + 1);
        usb.instanceId = device.instanceId;
        usb.serial = device.serial;
        usb.friendlyName = device.product;
        nodes.push_back(usb);
        for (const std::string& path : device.nodes) {
            DeviceNode node;
            node.name = path.substr(path.rfind('/') + 1);
            node.key = usb.key + "/" + node.name;
            node.parentKey = usb.key;
            node.instanceId = node.key;
            node.subsystem = IsDrive(path) ? DeviceNode::kDriveSubsystem : "scsi_generic";
            node.devNode = path;
            nodes.push_back(node);
        }
    }
    return DeviceTree(std::move(nodes));
}

DeviceHandle ReplayPlatform::OpenNode(const std::string& nodePath)
{
    std::lock_guard lock(m_lock);
    // A recorded failure is used up by one try: the next open of the same node goes on to the
    // present devices and may succeed.
    if (const auto failure = m_openFailures.find(nodePath); failure != m_openFailures.end()) {
        errno = failure->second;
        m_openFailures.erase(failure);
        return nullptr;
    }
    for (const RecordedDevice& device : m_present)
        if (std::find(device.nodes.begin(), device.nodes.end(), nodePath) != device.nodes.end())
            return std::make_shared<ReplayTransport>(*this, nodePath);
    errno = ENOENT;
    return nullptr;
}

std::unique_ptr<DeviceMonitor> ReplayPlatform::CreateMonitor(DeviceMonitor::Handler handler)
{
    return std::make_unique<ReplayMonitor>(*this, std::move(handler));
}

// The node is not compared, as commands to all nodes form one recorded sequence. False comes with
// ENODEV once the replay has stopped, and with the recorded errno for a command that failed when
// recorded.
bool ReplayPlatform::Answer(const std::string&, BootCommand& command)
{
    std::int64_t took = 0;
    bool completed = false;
    int error = 0;
    {
        std::lock_guard lock(m_lock);
        if (m_mismatch) {
            errno = ENODEV;
            return false;
        }
        const std::optional<std::size_t> next = NextCommandLocked();
        const std::string sent = CommandSummary(command.cdb, command.dataIn, command.transferLength);
        if (!next) {
            StopLocked("recorded: nothing (the recording ends), sent: " + sent);
            errno = ENODEV;
            return false;
        }
        const RecordedCommand& recorded = m_recording.entries[*next].command;
        std::string difference;
        if (recorded.cdb != command.cdb || recorded.dataIn != command.dataIn ||
            recorded.length != command.transferLength)
            difference =
                "recorded: " + CommandSummary(recorded.cdb, recorded.dataIn, recorded.length) + ", sent: " + sent;
        else if (!command.dataIn)
            difference =
                DataDifference(recorded, std::span<const std::uint8_t>(command.buffer, command.transferLength));
        if (!difference.empty()) {
            // Put on the differing command, where a later scan stops at once and cannot bring back
            // a transmitter from the entries in between.
            m_cursor = *next;
            StopLocked(std::move(difference));
            errno = ENODEV;
            return false;
        }
        completed = recorded.completed;
        error = recorded.error;
        if (completed) {
            if (command.dataIn)
                std::copy(recorded.reply.begin(), recorded.reply.end(), command.buffer);
            command.residual = recorded.residual;
            command.scsiStatus = recorded.status;
            command.senseLength = static_cast<std::uint8_t>(recorded.sense.size());
            std::copy(recorded.sense.begin(), recorded.sense.end(), command.sense.begin());
            command.hostStatus = recorded.hostStatus;
        }
        took = recorded.milliseconds;
        m_cursor = *next + 1;
        // The count returns to 0 and old open failures go before new events apply. Otherwise an
        // arrival marked scan 2 could come at once on the count left from before, and a failure
        // recorded after this command would be cleared with the old ones.
        m_scansSinceCommand = 0;
        m_answered = true;
        m_openFailures.clear();
        ApplyEventsLocked();
    }
    // The mutex is free here, so whatever the advance sets off can use the platform. errno is set
    // afterwards, so the advance cannot overwrite it.
    if (m_clock && took > 0)
        m_clock->Advance(Clock::Duration(took));
    if (!completed)
        errno = error;
    return completed;
}

// Leftover arrivals, removals and open failures are no difference, only unsent commands are. A
// mismatch found earlier is kept and returned as it is.
std::optional<std::string> ReplayPlatform::Finish()
{
    std::lock_guard lock(m_lock);
    if (!m_mismatch)
        if (const std::optional<std::size_t> next = NextCommandLocked()) {
            const RecordedCommand& recorded = m_recording.entries[*next].command;
            m_cursor = *next;
            StopLocked("recorded: " + CommandSummary(recorded.cdb, recorded.dataIn, recorded.length) +
                       ", sent: nothing (the run ended)");
        }
    return m_mismatch;
}

std::optional<std::string> ReplayPlatform::Mismatch() const
{
    std::lock_guard lock(m_lock);
    return m_mismatch;
}

std::optional<RecordingEntry> ReplayPlatform::RecordedEnd() const
{
    // Needs no lock, as the recording is const once constructed.
    for (const RecordingEntry& entry : m_recording.entries)
        if (entry.kind == RecordingEntry::Kind::End)
            return entry;
    return std::nullopt;
}

std::vector<RecordedDevice> ReplayPlatform::PresentDevices() const
{
    std::lock_guard lock(m_lock);
    return m_present;
}

// Plays entries up to a command or one not yet due, which also holds back those behind it. After a
// command, an arrival marked scan 2 waits through the first scan (2 > 1) and appears at the
// second; one marked 0 applies together with the answer.
void ReplayPlatform::ApplyEventsLocked()
{
    for (; m_cursor < m_recording.entries.size(); ++m_cursor) {
        const RecordingEntry& entry = m_recording.entries[m_cursor];
        if (entry.kind == RecordingEntry::Kind::Command)
            return;
        // Before the first command everything is there from the start.
        if (m_answered && entry.scan > m_scansSinceCommand)
            return;
        switch (entry.kind) {
        case RecordingEntry::Kind::Command: return;
        case RecordingEntry::Kind::Arrival:
            // Erased first so that a device recorded as arriving twice is listed once.
            std::erase(m_present, entry.device);
            m_present.push_back(entry.device);
            break;
        case RecordingEntry::Kind::Removal: std::erase(m_present, entry.device); break;
        case RecordingEntry::Kind::OpenFailed: m_openFailures[entry.node] = entry.error; break;
        case RecordingEntry::Kind::End: break;
        }
    }
}

// The cursor must have passed every command before the differing one, because those are what the
// index counts. With commands at entries 1 and 3 and the cursor at 3, the index is 1.
void ReplayPlatform::StopLocked(std::string difference)
{
    // The index the recording gave the command, which is its place among the commands.
    std::size_t index = 0;
    for (std::size_t i = 0; i < m_cursor && i < m_recording.entries.size(); ++i)
        if (m_recording.entries[i].kind == RecordingEntry::Kind::Command)
            ++index;
    m_mismatch = "command " + std::to_string(index) + " differs from the recording: " + difference;
    m_present.clear();
}

std::optional<std::size_t> ReplayPlatform::NextCommandLocked() const
{
    for (std::size_t i = m_cursor; i < m_recording.entries.size(); ++i)
        if (m_recording.entries[i].kind == RecordingEntry::Kind::Command)
            return i;
    return std::nullopt;
}
