/*
 * Models the boot protocol of a transmitter as a state machine over two byte arrays, SRAM and
 * flash. Handle is the entry point for commands: under the lock, HandleLocked checks the handle's
 * generation, applies injected faults, carries out the command and records it; the time it costs
 * is slept afterwards. Commands share one address register, which set-address loads and read,
 * write and erase advance. Execute makes the device leave the bus, and it returns as the loader
 * only if SRAM holds the sample loader. No thread or timer drives this: the return takes effect
 * when a later call looks at the clock.
 */
#include "sim/SimulatedTransmitter.h"

#include "boot/daverivur.h"
#include "session/Format.h"
#include "sim/SampleFiles.h"
#include "sim/SimTransport.h"
#include "sim/SimUsbBus.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

constexpr std::uint8_t kStatusBusy = 0x01;
constexpr std::uint8_t kStatusRejected = 0x02;
// Rounds an offset down to the start of its block, which works only while the block size is a
// power of two.
constexpr std::uint32_t kBlockMask = ~static_cast<std::uint32_t>(SimulatedTransmitter::kBlockSize - 1);

std::uint32_t LittleEndian32(const std::array<std::uint8_t, 10>& cdb)
{
    // Each byte is widened before the shift, so a top byte of 0x80 or more does not land in the
    // sign bit of an int. Bytes 00 00 10 00 give 0x00100000.
    return static_cast<std::uint32_t>(cdb[2]) | static_cast<std::uint32_t>(cdb[3]) << 8 |
           static_cast<std::uint32_t>(cdb[4]) << 16 | static_cast<std::uint32_t>(cdb[5]) << 24;
}

std::vector<std::uint8_t> FactoryFlash(const SimConfig& config)
{
    std::vector<std::uint8_t> flash(config.flashSize, 0xFF);
    const std::size_t record = kIdentityRecordOffset;
    // A flash too small for the whole record stays fully erased, without any identity.
    if (record + kIdentityRecordLength <= flash.size()) {
        for (std::size_t i = 0; i < 16; ++i)
            flash[record + i] = static_cast<std::uint8_t>(0xA0 + i);
        const std::string& name = config.installedFirmware;
        // Longer names are cut to 239 characters, so the terminator lands at record + 255 at the
        // latest.
        const std::size_t length = std::min<std::size_t>(name.size(), 239);
        std::memcpy(&flash[record + 16], name.data(), length);
        flash[record + 16 + length] = 0;
    }
    return flash;
}

}  // namespace

// State and flash are initialised from m_config, as the parameter has been moved from by then;
// m_config must stay declared ahead of both.
SimulatedTransmitter::SimulatedTransmitter(Clock& clock, SimConfig config)
    : m_clock(clock),
      m_config(std::move(config)),
      m_state(m_config.startInLoader ? State::Loader : State::BootRom),
      m_sram(kSramSize, 0x00),
      m_flash(FactoryFlash(m_config))
{
}

DeviceHandle SimulatedTransmitter::Open()
{
    std::lock_guard lock(m_lock);
    UpdateRebootLocked();
    if (m_state != State::BootRom && m_state != State::Loader) {
        errno = ENODEV;
        return nullptr;
    }
    // The handle is bound to the current generation and shares ownership of the transmitter, so
    // the object itself must be held by a shared_ptr.
    return std::make_shared<SimTransport>(shared_from_this(), m_generation);
}

bool SimulatedTransmitter::IsPresent()
{
    const State state = CurrentState();
    return state == State::BootRom || state == State::Loader;
}

SimulatedTransmitter::State SimulatedTransmitter::CurrentState()
{
    std::lock_guard lock(m_lock);
    UpdateRebootLocked();
    return m_state;
}

int SimulatedTransmitter::Generation()
{
    std::lock_guard lock(m_lock);
    UpdateRebootLocked();
    return m_generation;
}

void SimulatedTransmitter::Plug()
{
    std::lock_guard lock(m_lock);
    // Has no effect on a transmitter that is present or rebooting. Flash content survives, as it
    // would a power cycle.
    if (m_state == State::Unplugged || m_state == State::Gone) {
        // Plugging in again means switching on in boot mode: the boot ROM runs, SRAM is lost.
        m_state = State::BootRom;
        std::fill(m_sram.begin(), m_sram.end(), 0);
        ++m_generation;
    }
}

void SimulatedTransmitter::Unplug()
{
    std::lock_guard lock(m_lock);
    LeaveLocked(State::Unplugged);
}

void SimulatedTransmitter::LeaveLocked(State state)
{
    m_state = state;
    // Makes every handle opened so far stale. With generation 4, Execute leaves at 5 and the
    // loader appears at 6, so a handle from 4 fails in both phases.
    ++m_generation;
}

// Completes a reboot whose delay has passed. Whatever reads the state or generation has to call
// this first, or it would still see the device as away.
void SimulatedTransmitter::UpdateRebootLocked()
{
    if (m_state == State::Rebooting && m_clock.Now() >= m_backAt) {
        m_state = State::Loader;
        ++m_generation;
    }
}

SimReply SimulatedTransmitter::Handle(int generation, BootCommand& command)
{
    // Stays zero for commands that fail, since HandleLocked returns before it works out a cost;
    // those take no time.
    Clock::Duration cost{};
    const SimReply reply = HandleLocked(generation, command, cost);
    // The time a command takes passes outside the lock: plugging, unplugging and the device monitor
    // of another thread are not held up by a slow erase.
    if (cost > Clock::Duration::zero())
        m_clock.Sleep(cost);
    return reply;
}

SimReply SimulatedTransmitter::HandleLocked(int generation, BootCommand& command, Clock::Duration& cost)
{
    std::lock_guard lock(m_lock);
    UpdateRebootLocked();
    // Recorded before the command runs, so the entry shows the address the command started from.
    SeenCommand seen{command.cdb, command.dataIn, command.transferLength, command.timeoutSeconds, false, m_address};
    const bool present = m_state == State::BootRom || m_state == State::Loader;
    // Commands on a stale handle are recorded but not counted, so the fault positions refer only
    // to commands that reached the device.
    if (!present || generation != m_generation) {
        m_seen.push_back(seen);
        TraceCommand(seen);
        return SimReply{false, false, ENODEV};
    }
    ++m_commandCount;
    // The failing command is counted but has no effect on memory, address or state.
    if (InjectFailureLocked(command.cdb[1])) {
        m_seen.push_back(seen);
        TraceCommand(seen);
        return SimReply{false, false, EIO};
    }

    // Must come before the switch: the cost depends on whether the address lies in flash, and the
    // command itself moves the address.
    cost = TimeSpentOn(command);
    const std::uint32_t missing = InjectShortReadLocked(command);
    // What the caller's buffer held where the short reply ends: the device never sends it.
    std::vector<std::uint8_t> untouched;
    // The handlers below fill the whole buffer, so the tail is saved here and put back after them.
    // With 64 bytes asked and 1 missing, byte 63 ends up as the caller left it.
    if (missing > 0 && command.dataIn) {
        const std::uint8_t* tail = command.buffer + (command.transferLength - missing);
        untouched.assign(tail, tail + missing);
    }
    bool known = true;
    switch (command.cdb[1]) {
    case ibr::kProbe: Reply(command, {0x55, 0x53, 0x42, 0x53}); break;
    case ibr::kReadChipId: Reply(command, {m_config.companyId, m_config.chipId}); break;
    case ibr::kSetAddress: DoSetAddress(command); break;
    case ibr::kExecute: DoExecute(command); break;
    case ibr::kRead: DoRead(command); break;
    case ibr::kWrite: DoWrite(command, missing); break;
    case ibr::kBlockErase: DoBlockErase(command); break;
    case ibr::kGetStatus: DoGetStatus(command); break;
    case ibr::kQueryReady:
        Reply(command, {m_faults.forcedReadyByte   ? *m_faults.forcedReadyByte
                        : m_state == State::Loader ? kLoaderReady
                                                   : m_config.bootRomReadyByte});
        break;
    default: known = false; break;
    }
    if (!untouched.empty())
        std::copy(untouched.begin(), untouched.end(), command.buffer + (command.transferLength - missing));
    seen.completed = true;
    m_seen.push_back(seen);
    TraceCommand(seen);

    // At least rather than equal: an injected failure returns earlier, so the n-th command may
    // never get here, and the next one then triggers the unplug. The triggering command still
    // completes; the one after it gets ENODEV.
    if (m_faults.unplugAfter && m_commandCount >= *m_faults.unplugAfter) {
        m_faults.unplugAfter.reset();
        LeaveLocked(State::Unplugged);
    }
    // An unknown command is rejected by the device (CHECK CONDITION), but the request completes.
    return SimReply{true, !known || InjectDisownedLocked(command.cdb[1]), 0, missing};
}

// An unknown command never gets here, because the caller's condition is already true, so it does
// not advance the count.
bool SimulatedTransmitter::InjectDisownedLocked(std::uint8_t subCommand)
{
    if (!m_faults.disownCommand)
        return false;
    if (m_faults.disownSubCommand && *m_faults.disownSubCommand != subCommand)
        return false;
    if (++m_disownMatchingCount != *m_faults.disownCommand)
        return false;
    m_faults.disownCommand.reset();
    return true;
}

// Serves short writes as well as short reads. The result is capped at the transfer length, so
// callers can subtract it without wrapping.
std::uint32_t SimulatedTransmitter::InjectShortReadLocked(const BootCommand& command)
{
    // The increment is the last condition, so only writes that carry data count, and only while a
    // short write is armed.
    if (!command.dataIn && command.cdb[1] == ibr::kWrite && m_faults.shortWrite && command.transferLength > 0 &&
        ++m_shortWriteCount == *m_faults.shortWrite) {
        m_faults.shortWrite.reset();
        return std::min(m_faults.missingBytes, command.transferLength);
    }
    if (!m_faults.shortCommand || !command.dataIn || command.buffer == nullptr || command.transferLength == 0)
        return 0;
    if (m_faults.shortSubCommand && *m_faults.shortSubCommand != command.cdb[1])
        return 0;
    if (++m_shortMatchingCount != *m_faults.shortCommand)
        return 0;
    m_faults.shortCommand.reset();
    return std::min(m_faults.missingBytes, command.transferLength);
}

bool SimulatedTransmitter::InjectFailureLocked(std::uint8_t subCommand)
{
    if (!m_faults.failCommand)
        return false;
    if (m_faults.failSubCommand && *m_faults.failSubCommand != subCommand)
        return false;
    // Only matching commands reach this increment: with failCommand 2 and a sub-command set, the
    // first such command passes and the second fails, however many others come between.
    if (++m_matchingCount != *m_faults.failCommand)
        return false;
    m_faults.failCommand.reset();
    return true;
}

void SimulatedTransmitter::Reply(BootCommand& command, std::initializer_list<std::uint8_t> bytes)
{
    if (!command.dataIn || command.buffer == nullptr)
        return;
    // The rest of the buffer is zeroed: a two-byte chip id read into four bytes gives 5A 31 00 00.
    // A reply longer than the buffer is cut.
    std::memset(command.buffer, 0, command.transferLength);
    std::copy_n(bytes.begin(), std::min<std::size_t>(bytes.size(), command.transferLength), command.buffer);
}

std::uint8_t* SimulatedTransmitter::Byte(std::uint32_t address)
{
    // Flash is tested first, so the subtraction cannot wrap. Null means that no memory lies at the
    // address, and callers must check for it.
    if (address >= kFlashStart) {
        const std::uint32_t offset = address - kFlashStart;
        return offset < m_flash.size() ? &m_flash[offset] : nullptr;
    }
    return address < m_sram.size() ? &m_sram[address] : nullptr;
}

void SimulatedTransmitter::DoSetAddress(BootCommand& command)
{
    // Accepted without a range check; Byte decides for each access whether something is there.
    m_address = LittleEndian32(command.cdb);
    Reply(command, {});
}

void SimulatedTransmitter::DoRead(BootCommand& command)
{
    // The command block's length is capped by the buffer, so a larger request cannot write past
    // it.
    const std::uint32_t length = std::min(LittleEndian32(command.cdb), command.transferLength);
    ++m_readCount;
    for (std::uint32_t i = 0; i < length; ++i) {
        const std::uint8_t* byte = Byte(m_address + i);
        // Nothing answers outside SRAM and flash: the bus reads as erased.
        command.buffer[i] = byte ? *byte : 0xFF;
    }
    if (m_faults.flipInRead && *m_faults.flipInRead == m_readCount) {
        // An offset beyond this read changes nothing, yet the fault is used up.
        if (m_faults.flipOffset < length)
            command.buffer[m_faults.flipOffset] ^= 0xFF;
        m_faults.flipInRead.reset();
    }
    // Advances by the full length even when a short read is injected, because that is applied
    // outside this method.
    m_address += length;
}

void SimulatedTransmitter::DoWrite(const BootCommand& command, std::uint32_t notTaken)
{
    // The length field has 16 bits here: bytes 00 10 mean 4096. Bytes the device does not take are
    // neither stored nor added to the address.
    const std::uint32_t length =
        std::min<std::uint32_t>(command.cdb[2] | command.cdb[3] << 8, command.transferLength - notTaken);
    const bool flash = m_address >= kFlashStart;
    for (std::uint32_t i = 0; i < length; ++i) {
        std::uint8_t* byte = Byte(m_address + i);
        if (!byte)
            continue;
        // NOR flash only clears bits: writing over unerased bytes leaves their AND.
        *byte = flash ? static_cast<std::uint8_t>(*byte & command.buffer[i]) : command.buffer[i];
    }
    if (flash)
        m_writtenSinceErase = true;
    m_address += length;
}

void SimulatedTransmitter::DoBlockErase(BootCommand& command)
{
    if (m_address >= kFlashStart) {
        // An address in the middle of a block erases the whole block, including the bytes ahead of
        // it.
        const std::uint32_t block = (m_address - kFlashStart) & kBlockMask;
        if (block < m_flash.size())
            std::fill_n(m_flash.begin() + block, std::min(kBlockSize, m_flash.size() - block), 0xFF);
        // Leaves the address at the next block, so consecutive erases need no set-address in
        // between.
        m_address = kFlashStart + block + static_cast<std::uint32_t>(kBlockSize);
    }
    // Both busy conditions are armed, and DoGetStatus reports ready only when both are over: the
    // counted polls used up and the time reached.
    m_erasePollsLeft = m_config.eraseBusyPolls;
    m_eraseDoneAt =
        m_clock.Now() + (m_config.timing.enabled ? m_config.timing.eraseTimePerBlock : std::chrono::milliseconds{0});
    m_writtenSinceErase = false;
    Reply(command, {});
}

void SimulatedTransmitter::DoGetStatus(BootCommand& command)
{
    std::uint8_t status = 0;
    // Busy while told to stay so, for the erase's counted polls, and until its time has passed.
    const bool countedPoll = !m_faults.stayBusy && m_erasePollsLeft > 0;
    // With eraseBusyPolls at 2, the first two polls answer busy and the third depends on the clock
    // alone. The stayBusy fault leaves the count untouched.
    if (countedPoll)
        --m_erasePollsLeft;
    // The order sets the priority: busy hides a forced status, and a forced status hides a
    // rejection. A rejection is repeated on each poll until the next erase.
    if (m_faults.stayBusy || countedPoll || m_clock.Now() < m_eraseDoneAt) {
        status = kStatusBusy;
    } else if (m_faults.forcedStatus) {
        status = *m_faults.forcedStatus;
    } else if (m_writtenSinceErase && m_config.rejectSignature) {
        status = kStatusRejected;
    }
    Reply(command, {status});
}

void SimulatedTransmitter::DoExecute(BootCommand& command)
{
    // The reply is filled in before the device leaves, so Execute itself completes although its
    // handle is stale from then on.
    Reply(command, {});
    if (IsSampleLoader(m_sram)) {
        // Once the clock reaches this time, UpdateRebootLocked turns the rebooting state into the
        // loader. From Gone, only Plug leads back.
        m_backAt = m_clock.Now() + m_config.reenumerateDelay;
        LeaveLocked(State::Rebooting);
    } else {
        // Whatever else runs from SRAM does not speak the boot protocol.
        LeaveLocked(State::Gone);
    }
}

Clock::Duration SimulatedTransmitter::TimeSpentOn(const BootCommand& command)
{
    const SimTiming& timing = m_config.timing;
    // Returns before the buses are asked, so with timing off they carry nothing and their byte
    // counts stay put.
    if (!timing.enabled)
        return Clock::Duration::zero();
    auto cost = std::chrono::duration_cast<std::chrono::microseconds>(timing.perCommand);
    // The data phase at the transmitter's own pace, or at the shared bus's when that is later.
    auto data = std::chrono::microseconds(static_cast<long long>(command.transferLength / timing.bytesPerSecond * 1e6));
    // A translator and the bus above it each carry the data in their turn; the later one decides.
    for (const std::shared_ptr<SimUsbBus>& bus : {timing.translator, timing.bus})
        if (bus && command.transferLength > 0)
            data = std::max(data, std::chrono::ceil<std::chrono::microseconds>(bus->Carry(command.transferLength)));
    cost += data;
    // Part of a page costs as much as a full one. Without a shared bus, a 4096-byte flash write at
    // the default settings takes 2000 µs for the command, 6826 µs for the data and 16 × 700 µs for
    // the pages, 20026 µs in all.
    if (command.cdb[1] == ibr::kWrite && m_address >= kFlashStart)
        cost += timing.pageProgramTime * ((command.transferLength + 255) / 256);
    return std::chrono::duration_cast<Clock::Duration>(cost);
}

// Runs while HandleLocked holds the lock, so the sink must not call back into the transmitter.
void SimulatedTransmitter::TraceCommand(const SeenCommand& seen)
{
    if (!m_trace)
        return;
    std::string cdb;
    for (const std::uint8_t byte : seen.cdb)
        cdb += Format("%02X ", byte);
    m_trace->Write(Format("[sim] %s%s %u bytes%s\n", cdb.c_str(), seen.dataIn ? "in " : "out", seen.transferLength,
                          seen.completed ? "" : " FAILED"));
}

void SimulatedTransmitter::SetFaults(const SimFaults& faults)
{
    std::lock_guard lock(m_lock);
    // All counters restart with the new faults, so "n-th" counts from this call and not from the
    // transmitter's creation.
    m_faults = faults;
    m_matchingCount = 0;
    m_shortMatchingCount = 0;
    m_shortWriteCount = 0;
    m_disownMatchingCount = 0;
    m_readCount = 0;
    m_commandCount = 0;
}

void SimulatedTransmitter::SetTiming(const SimTiming& timing)
{
    std::lock_guard lock(m_lock);
    m_config.timing = timing;
}

void SimulatedTransmitter::SetRejectSignature(bool reject)
{
    std::lock_guard lock(m_lock);
    m_config.rejectSignature = reject;
}

void SimulatedTransmitter::TraceCommandsTo(TraceSink* trace)
{
    std::lock_guard lock(m_lock);
    // Only the pointer is kept: the sink has to live until another one, or null to stop tracing,
    // is set here.
    m_trace = trace;
}

std::vector<SeenCommand> SimulatedTransmitter::SeenCommands()
{
    std::lock_guard lock(m_lock);
    // Returned as a copy, so the list can be examined while another thread goes on sending
    // commands.
    return m_seen;
}

void SimulatedTransmitter::ClearSeenCommands()
{
    std::lock_guard lock(m_lock);
    m_seen.clear();
}

std::vector<std::uint8_t> SimulatedTransmitter::Flash()
{
    std::lock_guard lock(m_lock);
    return m_flash;
}

void SimulatedTransmitter::SetFlash(std::size_t offset, const std::vector<std::uint8_t>& bytes)
{
    std::lock_guard lock(m_lock);
    // Bytes that would run past the end of flash are dropped. The others replace the old content
    // outright, without the AND of a real write and without counting as one for the signature
    // check.
    const std::size_t count = offset < m_flash.size() ? std::min(bytes.size(), m_flash.size() - offset) : 0;
    std::copy_n(bytes.begin(), count, m_flash.begin() + static_cast<std::ptrdiff_t>(offset));
}

std::vector<std::uint8_t> SimulatedTransmitter::Sram()
{
    std::lock_guard lock(m_lock);
    return m_sram;
}

std::uint32_t SimulatedTransmitter::CurrentAddress()
{
    std::lock_guard lock(m_lock);
    return m_address;
}
