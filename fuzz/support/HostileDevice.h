#pragma once

#include "boot/BootTransport.h"
#include "platform/DevicePlatform.h"
#include "session/VirtualClock.h"
#include "sim/SimulatedPlatform.h"
#include "sim/SimulatedTransmitter.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

// What a hostile or broken transmitter does with one command, as the fuzzer's bytes choose.
enum class DeviceAnswer : std::uint8_t {
    Honest,  // the simulated transmitter answers
    FailBefore,  // the request fails (an errno) before the device sees it
    FailAfter,  // the device carries the command out, then the request fails (a time-out, a reset)
    Unplug,  // the device leaves; it may come back, in boot mode, a while later
    DisownAfter,  // carried out, but answered with CHECK CONDITION
    DisownBefore,  // rejected with CHECK CONDITION: not carried out, no data sent
    Short,  // a residue: a data-in command sends fewer bytes, a data-out one takes fewer
    Garble,  // the reply's bytes are the fuzzer's (flash data only together with CHECK CONDITION)
    DropAsDone,  // a write, an erase or Execute is not carried out, yet GOOD is answered
    Slow,  // the command takes long; beyond its time-out the request fails
    kMaxValue = Slow,
};

// A command the simulated transmitter carried out, with its state and address as it found them.
struct ExecutedCommand {
    std::uint8_t subCommand = 0;
    std::uint32_t address = 0;  // the current address before the command
    std::uint32_t length = 0;  // bytes of the data phase the device took (writes) or was asked for
    SimulatedTransmitter::State state = SimulatedTransmitter::State::BootRom;
};

// A transmitter that answers every command as the fuzzer's bytes say, around a simulated one whose
// flash is the truth the properties compare against. The bytes are read as events: a count of
// commands answered honestly, then one answer and its parameters; once they are used up every
// command is answered honestly. Lies it never tells: flash data with GOOD status and no residue
// that differs from the flash, and a set address not carried out with GOOD status; no host could
// tell those from the truth. Every command counts against a bound, and so does the time.
class HostileDevice {
public:
    struct Limits {
        int commands = 0;
        Clock::Duration time{};
    };
    using Observer = std::function<void(const ExecutedCommand&)>;

    HostileDevice(FuzzedDataProvider& input, std::shared_ptr<SimulatedTransmitter> target, VirtualClock& clock,
                  Limits limits);
    ~HostileDevice();
    HostileDevice(const HostileDevice&) = delete;
    HostileDevice& operator=(const HostileDevice&) = delete;

    // The system as detection sees it: the simulated transmitter, each opened node answering here.
    [[nodiscard]] DevicePlatform& Platform() { return *m_platform; }
    void OnExecuted(Observer observer) { m_observer = std::move(observer); }

    // One command on a handle whose honest answer comes from `inner`.
    bool Transfer(BootTransport& inner, BootCommand& command);
    // Whether an open may go ahead; the errno it fails with otherwise.
    std::optional<int> OpenFailure();

    [[nodiscard]] int Commands() const { return m_commands; }
    // The two identifier bytes of the last chip-identity reply, when the device sent it whole.
    [[nodiscard]] std::optional<std::array<std::uint8_t, 2>> LastWholeChipId() const { return m_chipId; }

private:
    DeviceAnswer NextAnswer();
    int ErrorCode();
    bool Forward(BootTransport& inner, BootCommand& command);
    bool Honest(BootTransport& inner, BootCommand& command);
    bool Fail(int error);
    bool Unplug();
    bool Disown(BootTransport& inner, BootCommand& command, bool carriedOut);
    bool Short(BootTransport& inner, BootCommand& command);
    bool Garble(BootTransport& inner, BootCommand& command);
    bool DropAsDone(BootTransport& inner, BootCommand& command);
    bool Slow(BootTransport& inner, BootCommand& command);
    void NoteChipId(const BootCommand& command, bool whole);
    void AtTime(Clock::TimePoint now);

    FuzzedDataProvider& m_input;
    std::shared_ptr<SimulatedTransmitter> m_target;
    VirtualClock& m_clock;
    const Limits m_limits;
    const Clock::TimePoint m_started;
    std::unique_ptr<DevicePlatform> m_platform;
    Observer m_observer;
    const bool m_verbose;  // OVOV_FUZZ_VERBOSE: every answer but the honest ones on standard error
    int m_commands = 0;
    int m_honestLeft = 0;
    std::optional<Clock::TimePoint> m_backAt;
    std::optional<std::array<std::uint8_t, 2>> m_chipId;
};
