/*
 * Turns the events of a session into lines of a recording: an event becomes a RecordingEntry,
 * EntryLine() makes it text and the RecordingWriter appends it. Create() writes the header before
 * it hands out the recorder, so the header comes ahead of the entries. Entries are mostly filled
 * in before m_lock is taken; the lock then covers the counters, the devices last seen and the
 * write, which keeps lines from several threads whole and in order. A failed write of an entry is
 * not reported to the caller.
 */
#include "recording/Recorder.h"

#include "device/ConnectionState.h"
#include "device/DeviceWalk.h"
#include "recording/RecordingFormat.h"
#include "recording/Sha256.h"

#include <algorithm>
#include <ctime>
#include <functional>

namespace {

RecordingEntry DeviceEntry(RecordingEntry::Kind kind, const RecordedDevice& device, std::size_t scan)
{
    RecordingEntry entry;
    entry.kind = kind;
    entry.device = device;
    entry.scan = scan;
    return entry;
}

}  // namespace

std::shared_ptr<Recorder> Recorder::Create(const std::string& path, RecordingHeader header, Clock& clock,
                                           std::string& error)
{
    std::unique_ptr<RecordingWriter> writer = RecordingWriter::Create(path, error);
    if (!writer)
        return nullptr;
    // A start time the caller has set is kept.
    if (header.started.empty())
        header.started = RecordingTimeNow();
    if (!writer->Line(HeaderLine(header))) {
        error = "cannot be written";
        return nullptr;
    }
    auto recorder = std::make_shared<Recorder>(std::move(writer), clock);
    // Set only here: a recorder constructed directly from a writer has an empty Path().
    recorder->m_path = path;
    return recorder;
}

Recorder::Recorder(std::unique_ptr<RecordingWriter> writer, Clock& clock) : m_clock(clock), m_writer(std::move(writer))
{
}

void Recorder::Command(const std::string& node, const BootCommand& command, bool completed, int error,
                       Clock::Duration took)
{
    RecordingEntry entry;
    entry.kind = RecordingEntry::Kind::Command;
    RecordedCommand& recorded = entry.command;
    recorded.node = node;
    recorded.cdb = command.cdb;
    recorded.dataIn = command.dataIn;
    recorded.length = command.transferLength;
    recorded.timeoutSeconds = command.timeoutSeconds;
    // An empty span stands in for a missing buffer, so the hashing and copying below need no null
    // check.
    const std::span<const std::uint8_t> data =
        command.buffer ? std::span<const std::uint8_t>(command.buffer, command.transferLength)
                       : std::span<const std::uint8_t>();
    if (!command.dataIn) {
        // The hash is taken whatever the size, the bytes are kept only up to the limit: 4096 bytes
        // are stored, 4097 leave `sent` empty.
        recorded.sentSha256 = Sha256Hex(data);
        if (data.size() <= kSentInFullUpTo)
            recorded.sent.assign(data.begin(), data.end());
    }
    recorded.completed = completed;
    recorded.error = completed ? 0 : error;
    if (completed) {
        recorded.status = command.scsiStatus;
        // The reported sense length is capped at the array's size, so the copy cannot run past its
        // end.
        recorded.sense.assign(command.sense.begin(),
                              command.sense.begin() + std::min<std::size_t>(command.senseLength, command.sense.size()));
        recorded.residual = command.residual;
        recorded.hostStatus = command.hostStatus;
        if (command.dataIn) {
            // A read of 512 bytes with a residual of 500 keeps the first 12. The cap stops the
            // unsigned subtraction from wrapping when the residual exceeds the data.
            const std::size_t arrived = data.size() - std::min<std::size_t>(command.residual, data.size());
            recorded.reply.assign(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(arrived));
        }
    }
    recorded.milliseconds = took.count();
    std::lock_guard lock(m_lock);
    // `recorded` refers into `entry`, so the index reaches the line written below. Numbering and
    // writing share one lock, otherwise index 6 could land in the file before index 5.
    recorded.index = m_nextIndex++;
    m_scansSinceCommand = 0;
    m_writer->Line(EntryLine(entry));
}

void Recorder::Devices(const DeviceTree& tree, bool programScan)
{
    const std::vector<RecordedDevice> now = RecordedDevicesOf(tree);
    std::lock_guard lock(m_lock);
    if (programScan)
        ++m_scansSinceCommand;
    // A program's scan saw it at this scan; the monitor, after the scans so far.
    const std::size_t scan = m_scansSinceCommand;
    // Devices are compared by all their fields: one whose drive changes from "E:" to "F:" gives a
    // removal with the old description, then an arrival with the new. On the first call m_present
    // is empty, so the devices found are all arrivals.
    for (const RecordedDevice& before : m_present)
        if (std::find(now.begin(), now.end(), before) == now.end())
            Write(DeviceEntry(RecordingEntry::Kind::Removal, before, scan));
    for (const RecordedDevice& device : now)
        if (std::find(m_present.begin(), m_present.end(), device) == m_present.end())
            Write(DeviceEntry(RecordingEntry::Kind::Arrival, device, scan));
    m_present = now;
}

void Recorder::OpenFailed(const std::string& node, int error)
{
    RecordingEntry entry;
    entry.kind = RecordingEntry::Kind::OpenFailed;
    entry.node = node;
    entry.error = error;
    std::lock_guard lock(m_lock);
    entry.scan = m_scansSinceCommand;
    Write(entry);
}

void Recorder::End(int exitStatus, const std::string& message)
{
    RecordingEntry entry;
    entry.kind = RecordingEntry::Kind::End;
    entry.exitStatus = exitStatus;
    entry.message = message;
    std::lock_guard lock(m_lock);
    Write(entry);
}

// The caller must hold m_lock. It is not taken here because a std::mutex cannot be locked twice by
// the same thread.
void Recorder::Write(const RecordingEntry& entry)
{
    m_writer->Line(EntryLine(entry));
}

std::vector<RecordedDevice> RecordedDevicesOf(const DeviceTree& tree)
{
    // Only the transmitters: other devices' names and serial numbers stay out of a recording.
    const std::string deviceId = TargetDeviceId(kTargetProductId);
    std::vector<RecordedDevice> devices;
    for (const DeviceNode* usb : tree.UsbDevices()) {
        if (!EqualsIgnoreCase(usb->instanceId, deviceId, DeviceWalk::kDeviceIdLength))
            continue;
        RecordedDevice device;
        device.port = usb->key;
        device.instanceId = usb->instanceId;
        device.vendorId = std::string(kTargetVendorId);
        device.productId = "b190";
        device.serial = usb->serial;
        device.product = usb->friendlyName;
        // A named std::function, because the lambda has to call itself. It stops at USB devices
        // further down, so the nodes of one behind a hub are not credited to this device.
        const std::function<void(const DeviceNode&)> collect = [&](const DeviceNode& node) {
            if (node.IsCommandNode())
                device.nodes.push_back(node.devNode);
            for (const DeviceNode* child : tree.ChildrenOf(node))
                if (!child->IsUsbDevice())
                    collect(*child);
        };
        collect(*usb);
        devices.push_back(std::move(device));
    }
    return devices;
}

std::string RecordingTimeNow()
{
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
#ifdef _WIN32
    // The two variants take their arguments in opposite order.
    gmtime_s(&utc, &now);
#else
    gmtime_r(&now, &utc);
#endif
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}
