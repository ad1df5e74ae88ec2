#pragma once

#include "platform/DevicePlatform.h"
#include "recording/Recording.h"

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class VirtualClock;

// A recorded session played back as the system's devices: the transmitters are there as the
// recording says at each point (a transmitter that came or went did so after the same command and
// by the same scan of the devices after it as when it was recorded), and every command is answered with its recorded
// answer, once it is the command the recording holds next (same command block, direction, length and data sent). The
// first command that differs stops the replay: it and every later one fail, no transmitter is left, and Mismatch()
// names the difference. The clock, when given, moves on by each command's recorded time, so that nobody waits for real.
class ReplayPlatform final : public DevicePlatform {
public:
    explicit ReplayPlatform(Recording recording, VirtualClock* clock = nullptr);

    [[nodiscard]] DeviceTree Scan() override;
    [[nodiscard]] DeviceHandle OpenNode(const std::string& nodePath) override;
    [[nodiscard]] std::unique_ptr<DeviceMonitor> CreateMonitor(DeviceMonitor::Handler handler) override;

    // Answers one command sent to `node` (the replayed transports' Transfer).
    bool Answer(const std::string& node, BootCommand& command);
    // Once the run is over: a recorded command the run never sent is a difference too. The first
    // difference, or none.
    [[nodiscard]] std::optional<std::string> Finish();
    [[nodiscard]] std::optional<std::string> Mismatch() const;
    // The recorded ending, when the recording has one.
    [[nodiscard]] std::optional<RecordingEntry> RecordedEnd() const;
    [[nodiscard]] std::vector<RecordedDevice> PresentDevices() const;

private:
    void ApplyEventsLocked();
    void StopLocked(std::string difference);
    [[nodiscard]] std::optional<std::size_t> NextCommandLocked() const;

    const Recording m_recording;
    VirtualClock* m_clock;
    mutable std::mutex m_lock;
    std::size_t m_cursor = 0;  // the next entry to play
    std::size_t m_scansSinceCommand = 0;
    bool m_answered = false;  // a command was answered
    std::vector<RecordedDevice> m_present;
    std::map<std::string, int> m_openFailures;  // node -> errno, until the next command
    std::optional<std::string> m_mismatch;
};

// "06 72 00 40 00 00 00 00 00 00 out 16384 bytes", as a difference names a command.
std::string CommandSummary(const std::array<std::uint8_t, 10>& cdb, bool dataIn, std::uint32_t length);
