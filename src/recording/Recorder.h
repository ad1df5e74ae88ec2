#pragma once

#include "boot/BootCommand.h"
#include "platform/DeviceTree.h"
#include "recording/Recording.h"
#include "recording/RecordingFile.h"
#include "session/Clock.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

// Writes one recording as the session goes: the transports and the platform of RecordingPlatform
// hand it what they see, from whichever thread they run on.
class Recorder {
public:
    // Creates the file and writes its header; none with `error` set when it cannot be created.
    static std::shared_ptr<Recorder> Create(const std::string& path, RecordingHeader header, Clock& clock,
                                            std::string& error);

    Recorder(std::unique_ptr<RecordingWriter> writer, Clock& clock);

    [[nodiscard]] Clock& Time() { return m_clock; }
    // A command as it went out and came back (the command's buffer still holds its data).
    void Command(const std::string& node, const BootCommand& command, bool completed, int error, Clock::Duration took);
    // The transmitters a scan showed: an arrival for each that is new, a removal for each gone.
    // `programScan`: the program asked for the scan (not a look of the recorder's own after a
    // monitor's event); the entries say at which of its scans since the last command they happened.
    void Devices(const DeviceTree& tree, bool programScan = true);
    void OpenFailed(const std::string& node, int error);
    // How the program ended; the last entry.
    void End(int exitStatus, const std::string& message);
    [[nodiscard]] const std::string& Path() const { return m_path; }

private:
    void Write(const RecordingEntry& entry);

    Clock& m_clock;
    std::unique_ptr<RecordingWriter> m_writer;
    std::string m_path;
    std::mutex m_lock;
    std::size_t m_nextIndex = 0;
    std::size_t m_scansSinceCommand = 0;
    std::vector<RecordedDevice> m_present;
};

// The transmitters of a scan, as a recording names them.
std::vector<RecordedDevice> RecordedDevicesOf(const DeviceTree& tree);
// The UTC time now as ISO 8601, for the header.
std::string RecordingTimeNow();
