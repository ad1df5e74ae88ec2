/*
 * Puts a device that fails, stalls, vanishes or misreports between a host and the simulated
 * transmitter. A node opened through the platform yields a transport whose commands go to
 * HostileDevice::Transfer, which counts the command, draws an answer from the fuzzer's bytes and
 * hands it to the matching handler. Handlers reach the simulator through Forward, which also tells
 * the observer what was carried out. The clock's sleep hook bounds virtual time and plugs an
 * unplugged device back in. Platform and transports hold plain references to the device, so it
 * must outlive the handles opened through it.
 */
#include "fuzz/support/HostileDevice.h"

#include "boot/daverivur.h"
#include "fuzz/support/Property.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr int kRequestErrors[] = {EIO, ENODEV, ETIMEDOUT, EPROTO, ENXIO, EAGAIN, EINTR, EBUSY, ENOMEM, EPIPE};
constexpr int kOpenErrors[] = {EACCES, EPERM, EBUSY, ENOENT, ENODEV, EIO};
// Only the head of a garbled reply is replaced; later bytes stay as the simulator gave them.
constexpr std::uint8_t kGarbledBytes = 8;

// A handle on the simulated transmitter whose every command goes through the hostile device.
class HostileTransport final : public BootTransport {
public:
    HostileTransport(HostileDevice& device, DeviceHandle inner) : m_device(device), m_inner(std::move(inner)) {}
    bool Transfer(BootCommand& command) override { return m_device.Transfer(*m_inner, command); }
    [[nodiscard]] std::string Describe() const override { return m_inner->Describe(); }
    [[nodiscard]] int NativeHandle() const override { return m_inner->NativeHandle(); }

private:
    HostileDevice& m_device;
    DeviceHandle m_inner;
};

class HostilePlatform final : public DevicePlatform {
public:
    HostilePlatform(HostileDevice& device, std::shared_ptr<SimulatedTransmitter> target)
        : m_device(device), m_simulated(std::move(target))
    {
    }
    DeviceTree Scan() override { return m_simulated.Scan(); }
    DeviceHandle OpenNode(const std::string& nodePath) override
    {
        // The open draws its answer before the simulator is asked, so it uses up fuzzer input and
        // counts as a command even when the node cannot be opened.
        if (const std::optional<int> error = m_device.OpenFailure()) {
            errno = *error;
            return nullptr;
        }
        DeviceHandle inner = m_simulated.OpenNode(nodePath);
        if (!inner)
            return nullptr;
        return std::make_shared<HostileTransport>(m_device, std::move(inner));
    }
    std::unique_ptr<DeviceMonitor> CreateMonitor(DeviceMonitor::Handler handler) override
    {
        return m_simulated.CreateMonitor(std::move(handler));
    }

private:
    HostileDevice& m_device;
    SimulatedPlatform m_simulated;
};

// The commands DropAsDone may swallow. Others, such as setting the address, are passed on to the
// simulator there.
bool ChangesFlashOrStarts(std::uint8_t subCommand)
{
    return subCommand == ibr::kWrite || subCommand == ibr::kBlockErase || subCommand == ibr::kExecute;
}

}  // namespace

// m_platform is built from m_target, not from `target`, which has been moved from by then; this
// relies on m_target being declared first.
HostileDevice::HostileDevice(FuzzedDataProvider& input, std::shared_ptr<SimulatedTransmitter> target,
                             VirtualClock& clock, Limits limits)
    : m_input(input),
      m_target(std::move(target)),
      m_clock(clock),
      m_limits(limits),
      m_started(clock.Now()),
      m_platform(std::make_unique<HostilePlatform>(*this, m_target)),
      m_verbose(std::getenv("OVOV_FUZZ_VERBOSE") != nullptr)
{
    m_clock.OnSleep([this](Clock::TimePoint now) { AtTime(now); });
}

HostileDevice::~HostileDevice()
{
    // The hook holds `this`, so a sleep after this object is gone would otherwise call into freed
    // memory.
    m_clock.OnSleep(nullptr);
}

void HostileDevice::AtTime(Clock::TimePoint now)
{
    Require(now - m_started <= m_limits.time, "ends within a bound of virtual time",
            std::to_string((now - m_started).count()) + " ms after the start, " + std::to_string(m_commands) +
                " commands");
    // The device returns at the first sleep callback at or after m_backAt, and clearing the
    // appointment makes one unplug lead to one plug.
    if (m_backAt && now >= *m_backAt) {
        m_backAt.reset();
        m_target->Plug();
    }
}

// The answer is drawn first and then the number of honest commands that follow it. With FailBefore
// and 3, this command fails, the next three are honest and the fifth draws again.
DeviceAnswer HostileDevice::NextAnswer()
{
    if (m_honestLeft > 0) {
        --m_honestLeft;
        return DeviceAnswer::Honest;
    }
    if (m_input.remaining_bytes() == 0)
        return DeviceAnswer::Honest;
    const auto answer = m_input.ConsumeEnum<DeviceAnswer>();
    m_honestLeft = m_input.ConsumeIntegral<std::uint8_t>();
    return answer;
}

int HostileDevice::ErrorCode()
{
    return m_input.PickValueInArray(kRequestErrors);
}

// Only FailBefore makes an open fail. Any other answer is spent without effect on the open, though
// its honest count still covers the commands that follow.
std::optional<int> HostileDevice::OpenFailure()
{
    ++m_commands;
    if (NextAnswer() != DeviceAnswer::FailBefore)
        return std::nullopt;
    return m_input.PickValueInArray(kOpenErrors);
}

// False means the request itself failed, with the reason in errno. A CHECK CONDITION or a residue
// still returns true, and the host has to look at the command's fields to notice it.
bool HostileDevice::Transfer(BootTransport& inner, BootCommand& command)
{
    ++m_commands;
    // Checked before the command is answered, so a host that retries without end breaks a property
    // instead of hanging the run: with a bound of 100, the 101st command stops it.
    Require(m_commands <= m_limits.commands, "ends within a bound of commands",
            std::to_string(m_commands) + " commands, " + std::to_string((m_clock.Now() - m_started).count()) +
                " ms of virtual time");
    bool ok = false;
    const DeviceAnswer answer = NextAnswer();
    if (m_verbose && answer != DeviceAnswer::Honest)
        std::fprintf(stderr, "  command %d (0x%02X, %u bytes): answer %d\n", m_commands, command.cdb[1],
                     command.transferLength, static_cast<int>(answer));
    switch (answer) {
    case DeviceAnswer::Honest: ok = Honest(inner, command); break;
    case DeviceAnswer::FailBefore: ok = Fail(ErrorCode()); break;
    case DeviceAnswer::FailAfter: {
        const int error = ErrorCode();
        // The result is ignored: the host gets the drawn error whether or not the simulator
        // managed the command. Fail comes last so that its errno is the one left standing.
        Forward(inner, command);
        ok = Fail(error);
        break;
    }
    case DeviceAnswer::Unplug: ok = Unplug(); break;
    case DeviceAnswer::DisownAfter: ok = Disown(inner, command, true); break;
    case DeviceAnswer::DisownBefore: ok = Disown(inner, command, false); break;
    case DeviceAnswer::Short: ok = Short(inner, command); break;
    case DeviceAnswer::Garble: ok = Garble(inner, command); break;
    case DeviceAnswer::DropAsDone: ok = DropAsDone(inner, command); break;
    case DeviceAnswer::Slow: ok = Slow(inner, command); break;
    }
    // Noted after the answer was applied, so the bytes kept are those the host received, garbled
    // ones included. DisownBefore leaves the whole length as residue, so its reply does not count
    // as whole.
    if (command.cdb[1] == ibr::kReadChipId)
        NoteChipId(command, ok && command.residual == 0);
    return ok;
}

// Hands the command to the simulated transmitter; true when it carried it out.
bool HostileDevice::Forward(BootTransport& inner, BootCommand& command)
{
    // State and address are taken before the command runs, because carrying it out can change them
    // and the observer is promised the earlier values.
    const SimulatedTransmitter::State state = m_target->CurrentState();
    const std::uint32_t address = m_target->CurrentAddress();
    const int error = errno;
    const bool done = inner.Transfer(command);
    if (done && m_observer) {
        std::uint32_t length = command.transferLength;
        // A write names its length in cdb[2] and cdb[3], low byte first: 0x00, 0x02 is 512. If
        // Short cut the transfer to 100 bytes, the smaller number, 100, is reported.
        if (command.cdb[1] == ibr::kWrite)
            length = std::min<std::uint32_t>(command.cdb[2] | command.cdb[3] << 8, length);
        m_observer(ExecutedCommand{command.cdb[1], address, length, state});
    }
    // A command that succeeds leaves errno as it was before; a failing one keeps the simulator's
    // errno for the host.
    if (done)
        errno = error;
    return done;
}

bool HostileDevice::Honest(BootTransport& inner, BootCommand& command)
{
    return Forward(inner, command);
}

bool HostileDevice::Fail(int error)
{
    errno = error;
    return false;
}

bool HostileDevice::Unplug()
{
    m_target->Unplug();
    // 0: it stays away; otherwise it is plugged in again (in boot mode) that many milliseconds later.
    const auto away = m_input.ConsumeIntegralInRange<std::uint16_t>(0, 20000);
    // Unplugged at 5000 ms with 300 drawn, the device is due back at 5300 ms. The present command
    // fails either way.
    if (away > 0)
        m_backAt = m_clock.Now() + Clock::Duration(away);
    return Fail(ENODEV);
}

bool HostileDevice::Disown(BootTransport& inner, BootCommand& command, bool carriedOut)
{
    if (carriedOut) {
        // If the simulator itself fails the command, that failure stands and no status is made up.
        if (!Forward(inner, command))
            return false;
    } else {
        // A rejected data-in command sent nothing, so its residue is the full length.
        command.residual = command.dataIn ? command.transferLength : 0;
    }
    command.scsiStatus = kScsiCheckCondition;
    return true;
}

bool HostileDevice::Short(BootTransport& inner, BootCommand& command)
{
    // Without a data phase there is nothing to cut, and the range drawn below would start above
    // its end.
    if (command.transferLength == 0 || command.buffer == nullptr)
        return Honest(inner, command);
    // At least one byte is missing and at most all of them. For 512 bytes with 100 missing, 412
    // count as sent.
    const std::uint32_t missing = m_input.ConsumeIntegralInRange<std::uint32_t>(1, command.transferLength);
    const std::uint32_t sent = command.transferLength - missing;
    if (command.dataIn) {
        // What the caller's buffer held where the reply ends: the device never sends it.
        const std::vector<std::uint8_t> tail(command.buffer + sent, command.buffer + command.transferLength);
        // The simulator still fills the whole buffer; the saved tail is then put back, so the host
        // finds its own old bytes where the reply ended.
        const bool done = Forward(inner, command);
        std::copy(tail.begin(), tail.end(), command.buffer + sent);
        command.residual = missing;
        return done;
    }
    // The data-out case works on a copy, since the caller's transferLength must stay as it was.
    // The cdb is unchanged and still names the full length; only the data phase shrinks.
    BootCommand taken = command;
    taken.transferLength = sent;
    const bool done = Forward(inner, taken);
    command.scsiStatus = taken.scsiStatus;
    command.residual = missing;
    return done;
}

bool HostileDevice::Garble(BootTransport& inner, BootCommand& command)
{
    if (!command.dataIn || command.buffer == nullptr || command.transferLength == 0)
        return Honest(inner, command);
    if (!Forward(inner, command))
        return false;
    if (command.cdb[1] != ibr::kRead) {
        // Fewer bytes than asked for come back when the input runs low, hence the copy is limited
        // by both sizes.
        const std::vector<std::uint8_t> bytes = m_input.ConsumeBytes<std::uint8_t>(kGarbledBytes);
        std::copy_n(bytes.begin(), std::min<std::size_t>(bytes.size(), command.transferLength), command.buffer);
        return true;
    }
    // Flash data that differs from the flash, always with a sign a host can see: CHECK CONDITION,
    // or a residue that covers the wrong byte.
    const auto at = m_input.ConsumeIntegralInRange<std::uint32_t>(0, command.transferLength - 1);
    // XOR with a value from 1 to 0xFF always changes the byte.
    command.buffer[at] ^= m_input.ConsumeIntegralInRange<std::uint8_t>(1, 0xFF);
    // The residue reaches from the wrong byte to the end: for 512 bytes and a change at 500 it is
    // 12, covering 500 to 511.
    if (m_input.ConsumeBool())
        command.scsiStatus = kScsiCheckCondition;
    else
        command.residual = command.transferLength - at;
    return true;
}

bool HostileDevice::DropAsDone(BootTransport& inner, BootCommand& command)
{
    if (!ChangesFlashOrStarts(command.cdb[1]))
        return Honest(inner, command);
    // Forward is not called, so the observer hears nothing and the simulator's flash and state
    // stay as they were.
    command.residual = 0;
    command.scsiStatus = kScsiGood;
    errno = 0;
    return true;
}

bool HostileDevice::Slow(BootTransport& inner, BootCommand& command)
{
    // For a time-out of 5 seconds, 0 to 6000 ms are drawn. Up to 5000 the command is answered
    // honestly; from 5001 the clock moves by 5000 only and the request fails.
    const std::uint32_t limit = command.timeoutSeconds * 1000;
    const std::uint32_t takes = m_input.ConsumeIntegralInRange<std::uint32_t>(0, limit + 1000);
    // Sleeping runs AtTime, so a device that is due back can be plugged in before the command
    // reaches the simulator.
    m_clock.Sleep(Clock::Duration(std::min(takes, limit)));
    if (takes <= limit)
        return Honest(inner, command);
    // The host gives up at the time-out; the device did the work all the same.
    Forward(inner, command);
    return Fail(ETIMEDOUT);
}

// A failed or short reply clears the earlier identifier, so an old one is not taken for the
// latest.
void HostileDevice::NoteChipId(const BootCommand& command, bool whole)
{
    if (whole && command.buffer != nullptr && command.transferLength >= 2)
        m_chipId = std::array<std::uint8_t, 2>{command.buffer[0], command.buffer[1]};
    else
        m_chipId.reset();
}
