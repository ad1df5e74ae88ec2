/*
 * Builds command blocks for the boot ROM, sends them through SendBootCommand and turns the outcome
 * into a bool plus errno. Make functions fill a block without sending it; the Ibr functions build
 * one, check the buffer against its transfer length and choose how strictly the answer is judged.
 * SendChecked asks only for completion, SendEffective also for GOOD status, and SendForReply
 * guards the reply bytes against stale or missing data. Erase, read and write blocks carry no
 * address, so the address must be set before them. The result lines read errno straight after the
 * send, so each failure path sets it last.
 */
#include "boot/daverivur.h"

#include "boot/SendBootCommand.h"
#include "boot/SystemErrorText.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>

namespace {

constexpr std::size_t kMaxResultLine = 259;

// The initialisers leave bytes 2 to 9 of the block zero, so a command without operands needs
// nothing more. residual and scsiStatus also start at 0, meaning nothing missing and GOOD, until
// the transport sets them.
BootCommand MakeCommand(std::uint8_t subCommand, bool dataIn, std::uint32_t length, std::uint32_t timeoutSeconds,
                        std::uint8_t* buffer)
{
    BootCommand command;
    command.cdb[0] = kBootOpcode;
    command.cdb[1] = subCommand;
    command.dataIn = dataIn;
    command.transferLength = length;
    command.timeoutSeconds = timeoutSeconds;
    command.buffer = buffer;
    return command;
}

// Operands sit in bytes 2 to 5, lowest byte first: 0x40000000 becomes 00 00 00 40, and a length of
// 0x10000 becomes 00 00 01 00.
void PutLittleEndian32(BootCommand& command, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        command.cdb[2 + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// A command the device disowned (CHECK CONDITION) was not carried out: the commands after it must
// not count on its effect (an address that was never set, a block that was never erased).
bool Disowned(BootCommand& command)
{
    if (command.scsiStatus == kScsiGood)
        return false;
    // The request itself completed, so errno still holds no reason; EIO gives the caller one.
    errno = EIO;
    return true;
}

// Sends after checking that the caller's buffer holds the whole data phase.
bool SendChecked(const DeviceHandle& device, BootCommand command, std::size_t bufferSize)
{
    // Checked before sending, because the transport is given only a pointer and a length and
    // relies on the caller for the size.
    if (bufferSize < command.transferLength) {
        errno = EINVAL;
        return false;
    }
    // The command is a local copy, so the status and residual the transport stores in it end here:
    // true tells the caller only that the request completed.
    return SendBootCommand(device, command);
}

// SendChecked for a command whose effect the next ones rely on.
bool SendEffective(const DeviceHandle& device, BootCommand command, std::size_t bufferSize)
{
    if (bufferSize < command.transferLength) {
        errno = EINVAL;
        return false;
    }
    // The status counts only after a completed request. The short circuit also keeps the
    // transport's own errno from being replaced by EIO.
    return SendBootCommand(device, command) && !Disowned(command);
}

void ClearReply(std::span<std::uint8_t> reply, std::uint32_t length)
{
    std::fill_n(reply.begin(), length, std::uint8_t{0});
}

// Decides whether a completed reply with a status other than GOOD is still handed to the caller.
enum class StatusRule {
    AnyStatus,  // the reply bytes decide
    OnlyGood,  // a reply the device disowned (CHECK CONDITION) is no data
};

// Sends a command whose reply the caller reads; see the header for the rules.
bool SendForReply(const DeviceHandle& device, TraceSink& trace, BootCommand command, std::span<std::uint8_t> reply,
                  StatusRule rule = StatusRule::AnyStatus)
{
    if (reply.size() < command.transferLength) {
        errno = EINVAL;
        return false;
    }
    // SendBootCommand makes the same check, but here it comes before the clearing, so an empty
    // handle leaves the caller's buffer untouched.
    if (!device) {
        errno = EBADF;
        return false;
    }
    ClearReply(reply, command.transferLength);
    bool ok = SendBootCommand(device, command);
    // Tested before the status: a reply that is both short and disowned is traced as short only.
    if (ok && command.residual > 0) {
        trace.Write(FormatShortTransfer(command.transferLength, command.residual));
        // Set after the trace line, since writing output may change errno.
        errno = EIO;
        ok = false;
    }
    if (ok && rule == StatusRule::OnlyGood && command.scsiStatus != kScsiGood) {
        trace.Write(FormatDisownedReply(command.scsiStatus));
        errno = EIO;
        ok = false;
    }
    if (!ok) {
        // Keeps the reason across the clean-up, so that callers which log errno afterwards report
        // the failed command.
        const int error = errno;
        ClearReply(reply, command.transferLength);
        errno = error;
    }
    return ok;
}

}  // namespace

BootCommand MakeProbe(std::uint8_t* reply)
{
    BootCommand command = MakeCommand(ibr::kProbe, true, kStatusReplyLength, 1, reply);
    command.cdb[2] = 0x01;
    return command;
}

BootCommand MakeReadChipId(std::uint8_t* reply)
{
    return MakeCommand(ibr::kReadChipId, true, kStatusReplyLength, 2, reply);
}

BootCommand MakeSetAddress(std::uint32_t address, std::uint8_t* reply)
{
    BootCommand command = MakeCommand(ibr::kSetAddress, true, kScratchReplyLength, 5, reply);
    PutLittleEndian32(command, address);
    return command;
}

// The same block as MakeSetAddress with address 0, but with a timeout of 2 seconds instead of 5.
BootCommand MakeSetSramStart(std::uint8_t* reply)
{
    BootCommand command = MakeCommand(ibr::kSetAddress, true, kScratchReplyLength, 2, reply);
    PutLittleEndian32(command, kSramStart);
    return command;
}

BootCommand MakeSetFlashStart(std::uint8_t* reply)
{
    BootCommand command = MakeCommand(ibr::kSetAddress, true, kScratchReplyLength, 2, reply);
    PutLittleEndian32(command, kFlashStart);
    return command;
}

// Sends the same address as MakeSetFlashStart with a data phase of 8 bytes instead of 3583, so a
// status-sized buffer is enough.
BootCommand MakeSetFlashStartShort(std::uint8_t* reply)
{
    BootCommand command = MakeCommand(ibr::kSetAddress, true, kStatusReplyLength, 2, reply);
    PutLittleEndian32(command, kFlashStart);
    return command;
}

BootCommand MakeExecute(std::uint8_t* reply)
{
    return MakeCommand(ibr::kExecute, true, kScratchReplyLength, 5, reply);
}

// The length appears twice: in the block for the device, and as transferLength for the transport.
// The two must agree, or the device and the host expect different data phases.
BootCommand MakeRead(std::uint32_t length, std::uint8_t* buffer)
{
    BootCommand command = MakeCommand(ibr::kRead, true, length, 2, buffer);
    PutLittleEndian32(command, length);
    return command;
}

// The length takes two bytes, low byte first: 0x1234 is sent as 34 12. Its 16-bit type is what
// limits one write to 65535 bytes.
BootCommand MakeWrite(std::uint16_t length, const std::uint8_t* data)
{
    // Data-out: the transport only reads from the buffer.
    BootCommand command = MakeCommand(ibr::kWrite, false, length, 30, const_cast<std::uint8_t*>(data));
    command.cdb[2] = static_cast<std::uint8_t>(length);
    command.cdb[3] = static_cast<std::uint8_t>(length >> 8);
    return command;
}

BootCommand MakeBlockErase(std::uint8_t* reply)
{
    BootCommand command = MakeCommand(ibr::kBlockErase, true, kStatusReplyLength, 3, reply);
    command.cdb[2] = 0x01;
    return command;
}

BootCommand MakeGetStatus(std::uint8_t* reply)
{
    return MakeCommand(ibr::kGetStatus, true, kStatusReplyLength, 3, reply);
}

BootCommand MakeQueryReady(std::uint8_t* reply)
{
    BootCommand command = MakeCommand(ibr::kQueryReady, true, kStatusReplyLength, 5, reply);
    command.cdb[2] = 0x01;
    return command;
}

// True says that the probe completed, even with CHECK CONDITION. The reply is not cleared first,
// so its bytes may be older than this command.
bool IbrProbe(const DeviceHandle& device, std::span<std::uint8_t> reply)
{
    return SendChecked(device, MakeProbe(reply.data()), reply.size());
}

// A full reply is accepted whatever the status; the caller judges the chip by the bytes.
bool IbrReadChipId(const DeviceHandle& device, TraceSink& trace, std::span<std::uint8_t> reply)
{
    return SendForReply(device, trace, MakeReadChipId(reply.data()), reply);
}

bool IbrSetAddress(const DeviceHandle& device, std::uint32_t address, std::span<std::uint8_t> reply)
{
    return SendEffective(device, MakeSetAddress(address, reply.data()), reply.size());
}

bool IbrSetSramStart(const DeviceHandle& device, std::span<std::uint8_t> reply)
{
    return SendEffective(device, MakeSetSramStart(reply.data()), reply.size());
}

bool IbrSetFlashStart(const DeviceHandle& device, std::span<std::uint8_t> reply)
{
    return SendEffective(device, MakeSetFlashStart(reply.data()), reply.size());
}

bool IbrSetFlashStartShort(const DeviceHandle& device, std::span<std::uint8_t> reply)
{
    return SendEffective(device, MakeSetFlashStartShort(reply.data()), reply.size());
}

bool IbrExecute(const DeviceHandle& device, std::span<std::uint8_t> reply)
{
    // A target that starts its loader may answer as it leaves: whether the loader runs is told by
    // the device that comes back, not by this status.
    return SendChecked(device, MakeExecute(reply.data()), reply.size());
}

// The buffer may be longer than length; only the first length bytes are cleared and filled.
bool IbrRead(const DeviceHandle& device, TraceSink& trace, std::uint32_t length, std::span<std::uint8_t> buffer)
{
    return SendForReply(device, trace, MakeRead(length, buffer.data()), buffer, StatusRule::OnlyGood);
}

bool IbrWrite(const DeviceHandle& device, TraceSink& trace, std::span<const std::uint8_t> data)
{
    bool ok = false;
    // Refused before the cast below, which would turn 65536 into a length of 0. An empty span
    // passes and sends a command of length 0.
    if (data.size() > 0xFFFF) {
        errno = EINVAL;
    } else {
        BootCommand command = MakeWrite(static_cast<std::uint16_t>(data.size()), data.data());
        ok = SendBootCommand(device, command) && !Disowned(command);
        // A residue: the device did not take every byte, so what it wrote is not what was sent.
        if (ok && command.residual > 0) {
            trace.Write(FormatShortTransfer(command.transferLength, command.residual));
            errno = EIO;
            ok = false;
        }
    }
    // Runs on every path, refused sizes included. errno is 0 here after a success, because
    // SendBootCommand clears it before the transfer.
    LogCommandResult(trace, errno, kWriteResultLine);
    return ok;
}

bool IbrBlockErase(const DeviceHandle& device, std::span<std::uint8_t> reply)
{
    return SendEffective(device, MakeBlockErase(reply.data()), reply.size());
}

bool IbrGetStatus(const DeviceHandle& device, TraceSink& trace, std::span<std::uint8_t> reply)
{
    return SendForReply(device, trace, MakeGetStatus(reply.data()), reply);
}

// As with the chip id, the status does not decide: true means that all 8 bytes arrived, not that
// the target is ready.
bool IbrQueryReady(const DeviceHandle& device, TraceSink& trace, std::span<std::uint8_t> reply)
{
    const bool ok = SendForReply(device, trace, MakeQueryReady(reply.data()), reply);
    LogCommandResult(trace, errno, kQueryReadyResultLine);
    return ok;
}

std::string FormatCommandResult(int errorCode, int line)
{
    return FormatResultLine(line, SystemErrorText(errorCode));
}

std::string FormatResultLine(int line, const std::string& systemText)
{
    // __FILE__ is this module's path relative to the source tree (see the build's prefix map).
    std::string text = "\n" + std::string(__FILE__) + " " + std::to_string(line) + " Result: " + systemText + "\n";
    // Cuts from the end, so an overlong system text loses its closing line feeds too.
    if (text.size() > kMaxResultLine)
        text.resize(kMaxResultLine);
    return text;
}

std::string FormatShortTransfer(std::uint32_t asked, std::uint32_t residual)
{
    // A residual larger than the request counts as nothing arrived instead of wrapping below zero:
    // 8 asked with residual 3 gives 5, with residual 10 gives 0. The line still shows the residual
    // as reported.
    const std::uint32_t arrived = asked - std::min(residual, asked);
    return "Short transfer: " + std::to_string(arrived) + " of " + std::to_string(asked) + " bytes arrived (residual " +
           std::to_string(residual) + ")\n";
}

std::string FormatDisownedReply(std::uint8_t scsiStatus)
{
    // The finished line has 49 characters, as the status is always two hex digits, so it fits with
    // room to spare.
    char text[80];
    std::snprintf(text, sizeof text, "Reply disowned: SCSI status 0x%02X instead of GOOD\n", scsiStatus);
    return text;
}

// Takes the error code as an argument, so errno is read before the formatting and output can
// change it.
void LogCommandResult(TraceSink& trace, int errorCode, int line)
{
    trace.Write(FormatCommandResult(errorCode, line));
}
