#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// The USB/IP messages between vhci-hcd and a device, after the import: URB submissions and
// unlinks, 48-byte headers in network byte order, OUT data after the header, IN data after the
// reply's header. Blocking reads and writes on a connected socket.
namespace usbip {

inline constexpr std::uint32_t kCmdSubmit = 1;
inline constexpr std::uint32_t kCmdUnlink = 2;
inline constexpr std::uint32_t kRetSubmit = 3;
inline constexpr std::uint32_t kRetUnlink = 4;
inline constexpr std::uint32_t kDirectionIn = 1;
inline constexpr std::uint32_t kShortNotOk = 0x0001;  // URB_SHORT_NOT_OK
inline constexpr std::uint32_t kMaxTransfer = 16u << 20;

// URB completion codes (negative errno, as the kernel has them).
inline constexpr std::int32_t kStall = -32;  // EPIPE
inline constexpr std::int32_t kShortRefused = -121;  // EREMOTEIO
inline constexpr std::int32_t kUnlinked = -104;  // ECONNRESET

struct Request {
    std::array<std::uint8_t, 48> header{};
    std::uint32_t command = 0;
    std::uint32_t seqnum = 0;
    std::uint32_t direction = 0;
    std::uint32_t endpoint = 0;
    std::uint32_t flags = 0;  // submit
    std::uint32_t length = 0;  // submit: transfer buffer length
    std::uint32_t unlinkSeqnum = 0;  // unlink
    std::array<std::uint8_t, 8> setup{};
    std::vector<std::uint8_t> outData;

    [[nodiscard]] bool IsIn() const { return direction == kDirectionIn; }
};

enum class ReadEnd { Request, Closed, Broken };

// Reads one request; Closed when the peer closed the connection before it.
ReadEnd ReadRequest(int fd, Request& request);
// The reply to a submission: status, and for IN the data that moved.
bool WriteSubmitReply(int fd, const Request& request, std::int32_t status, std::span<const std::uint8_t> inData,
                      std::uint32_t outActual = 0);
bool WriteUnlinkReply(int fd, const Request& request, std::int32_t status);

}  // namespace usbip
