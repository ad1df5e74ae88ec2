#pragma once

// The boot-ROM command set: one constructor per command, each a thin layer over SendBootCommand.
// None retries and none interprets a reply; callers do both.

#include "boot/BootTransport.h"
#include "boot/FlashGeometry.h"
#include "boot/TraceSink.h"

#include <cstdint>
#include <span>
#include <string>

inline constexpr std::uint32_t kStatusReplyLength = 8;
// Data phase of the set-address forms and of Execute; the reply is never read.
inline constexpr std::uint32_t kScratchReplyLength = 3583;
inline constexpr std::uint32_t kSramStart = 0x00000000;
inline constexpr std::uint32_t kFlashStart = kFlashBase;
inline constexpr std::uint8_t kLoaderReady = 0x06;

// Line numbers the result line carries for the two commands that write it.
inline constexpr int kWriteResultLine = 814;
inline constexpr int kQueryReadyResultLine = 1267;
inline constexpr int kOpenFailedResultLine = 145;

namespace ibr {
enum SubCommand : std::uint8_t {
    kProbe = 0x51,
    kSetAddress = 0x55,
    kExecute = 0x60,
    kRead = 0x71,
    kWrite = 0x72,
    kGetStatus = 0x89,
    kBlockErase = 0x8B,
    kReadChipId = 0x85,
    kQueryReady = 0x91,
};
}  // namespace ibr

// The command blocks, separate from sending, so they can be checked byte by byte.
BootCommand MakeProbe(std::uint8_t* reply);
BootCommand MakeReadChipId(std::uint8_t* reply);
BootCommand MakeSetAddress(std::uint32_t address, std::uint8_t* reply);
BootCommand MakeSetSramStart(std::uint8_t* reply);
BootCommand MakeSetFlashStart(std::uint8_t* reply);
BootCommand MakeSetFlashStartShort(std::uint8_t* reply);
BootCommand MakeExecute(std::uint8_t* reply);
BootCommand MakeRead(std::uint32_t length, std::uint8_t* buffer);
BootCommand MakeWrite(std::uint16_t length, const std::uint8_t* data);
BootCommand MakeBlockErase(std::uint8_t* reply);
BootCommand MakeGetStatus(std::uint8_t* reply);
BootCommand MakeQueryReady(std::uint8_t* reply);

// Every constructor refuses (false, errno EINVAL) a buffer shorter than its transfer length.
// The commands whose effect the next ones rely on (set address, erase, write) fail
// (errno EIO) unless the device answered with GOOD status: a command it disowned (CHECK CONDITION)
// was not carried out, and the next erase or write would land wherever the address was left.
// The commands whose reply the caller reads (chip id, read, status, ready query) take the trace:
// their reply bytes are cleared before they are sent, and a transfer that moved fewer bytes than
// asked fails (errno EIO, a trace line names the residual) with the bytes cleared again, so that no
// decision is ever taken on a byte that did not arrive or that an earlier command left behind.
// The other data-in commands' replies are never read; a residual there does not matter.
bool IbrProbe(const DeviceHandle& device, std::span<std::uint8_t> reply);
bool IbrReadChipId(const DeviceHandle& device, TraceSink& trace, std::span<std::uint8_t> reply);
bool IbrSetAddress(const DeviceHandle& device, std::uint32_t address, std::span<std::uint8_t> reply);
bool IbrSetSramStart(const DeviceHandle& device, std::span<std::uint8_t> reply);
bool IbrSetFlashStart(const DeviceHandle& device, std::span<std::uint8_t> reply);
bool IbrSetFlashStartShort(const DeviceHandle& device, std::span<std::uint8_t> reply);
bool IbrExecute(const DeviceHandle& device, std::span<std::uint8_t> reply);
// Flash and SRAM bytes are data only when the device owns them: besides the rules above, a read
// fails (errno EIO, a trace line) unless the device answered with GOOD status. Its bytes are
// compared, saved and written back into the flash.
bool IbrRead(const DeviceHandle& device, TraceSink& trace, std::uint32_t length, std::span<std::uint8_t> buffer);
// Writes data.size() bytes (at most 65535) at the current address, then the result line. A write
// the device did not take whole (a residue, with a trace line) fails (errno EIO), as a short read does.
bool IbrWrite(const DeviceHandle& device, TraceSink& trace, std::span<const std::uint8_t> data);
bool IbrBlockErase(const DeviceHandle& device, std::span<std::uint8_t> reply);
bool IbrGetStatus(const DeviceHandle& device, TraceSink& trace, std::span<std::uint8_t> reply);
// Sends the ready query, then the result line.
bool IbrQueryReady(const DeviceHandle& device, TraceSink& trace, std::span<std::uint8_t> reply);

// "\n<module> <line> Result: <system text>\n", at most 259 characters.
std::string FormatCommandResult(int errorCode, int line);
// The same line with the system's text as given (it ends with its own line feed).
std::string FormatResultLine(int line, const std::string& systemText);
// "Short transfer: <arrived> of <asked> bytes arrived (residual <n>)\n"
std::string FormatShortTransfer(std::uint32_t asked, std::uint32_t residual);
// "Reply disowned: SCSI status 0x02 instead of GOOD\n"
std::string FormatDisownedReply(std::uint8_t scsiStatus);
void LogCommandResult(TraceSink& trace, int errorCode, int line);
