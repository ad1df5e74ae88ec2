/*
 * Moves whole USB/IP messages over a stream socket, where one read or write may carry only part of
 * a message. ReadRequest takes the fixed header, decodes it and then fetches the data of an OUT
 * submission, so the next read starts at the next header. The reply functions build on the
 * request's own header, which must therefore stay unchanged until the reply is written.
 */
#include "tests/kernel/emulator/UsbIpWire.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace usbip {
namespace {

std::uint32_t Get32(const std::uint8_t* p)
{
    // Widened before the shift, because a byte of 0x80 or more shifted by 24 does not fit in a
    // signed int.
    return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
           static_cast<std::uint32_t>(p[2]) << 8 | p[3];
}

void Put32(std::uint8_t* p, std::uint32_t value)
{
    p[0] = static_cast<std::uint8_t>(value >> 24);
    p[1] = static_cast<std::uint8_t>(value >> 16);
    p[2] = static_cast<std::uint8_t>(value >> 8);
    p[3] = static_cast<std::uint8_t>(value);
}

// 1 read all, 0 the peer closed before the first byte, -1 failed or closed in the middle.
int ReadAll(int fd, std::uint8_t* data, std::size_t size)
{
    std::size_t done = 0;
    while (done < size) {
        const ssize_t got = ::read(fd, data + done, size - done);
        // A signal interrupted the call before any byte moved, so it is simply repeated.
        if (got < 0 && errno == EINTR)
            continue;
        // An end between messages is an orderly close. If 20 of 48 header bytes came first, the
        // message is broken and the result is -1.
        if (got <= 0)
            return got == 0 && done == 0 ? 0 : -1;
        done += static_cast<std::size_t>(got);
    }
    return 1;
}

bool WriteAll(int fd, const std::uint8_t* data, std::size_t size)
{
    std::size_t done = 0;
    while (done < size) {
        const ssize_t put = ::write(fd, data + done, size - done);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        done += static_cast<std::size_t>(put);
    }
    return true;
}

std::vector<std::uint8_t> ReplyHeader(const Request& request, std::uint32_t command, std::int32_t status)
{
    std::vector<std::uint8_t> reply(48, 0);
    Put32(reply.data(), command);
    // seqnum, devid, direction and endpoint as the request had them
    std::memcpy(reply.data() + 4, request.header.data() + 4, 16);
    // Negative codes travel in two's complement: kStall, -32, becomes 0xFFFFFFE0.
    Put32(reply.data() + 20, static_cast<std::uint32_t>(status));
    return reply;
}

}  // namespace

ReadEnd ReadRequest(int fd, Request& request)
{
    const int header = ReadAll(fd, request.header.data(), request.header.size());
    if (header <= 0)
        return header == 0 ? ReadEnd::Closed : ReadEnd::Broken;
    const std::uint8_t* h = request.header.data();
    request.command = Get32(h);
    request.seqnum = Get32(h + 4);
    request.direction = Get32(h + 12);
    request.endpoint = Get32(h + 16);
    // The same four bytes are the flags of a submission and the target of an unlink. Both fields
    // are filled, and command tells which one counts.
    request.flags = Get32(h + 20);
    request.unlinkSeqnum = Get32(h + 20);
    request.length = Get32(h + 24);
    std::memcpy(request.setup.data(), h + 40, request.setup.size());
    // The caller may pass a request used before, whose data must not be taken for this one's.
    request.outData.clear();
    // Only an OUT submission has data behind its header; for IN the length says how much the host
    // will accept.
    if (request.command == kCmdSubmit && !request.IsIn() && request.length > 0) {
        // Checked before memory is taken for it; the limit is 16 MiB. The unread data would be
        // mistaken for the next header, so the connection cannot go on.
        if (request.length > kMaxTransfer)
            return ReadEnd::Broken;
        request.outData.resize(request.length);
        // Even a close before the first data byte is broken here, because the header announced
        // data.
        if (ReadAll(fd, request.outData.data(), request.outData.size()) != 1)
            return ReadEnd::Broken;
    }
    return ReadEnd::Request;
}

bool WriteSubmitReply(int fd, const Request& request, std::int32_t status, std::span<const std::uint8_t> inData,
                      std::uint32_t outActual)
{
    std::vector<std::uint8_t> reply = ReplyHeader(request, kRetSubmit, status);
    // IN reports the bytes that follow the header, OUT the count the caller gives, which is 0
    // unless stated.
    const auto actual = request.IsIn() ? static_cast<std::uint32_t>(inData.size()) : outActual;
    Put32(reply.data() + 24, actual);
    if (request.IsIn())
        reply.insert(reply.end(), inData.begin(), inData.end());
    // Header and data leave from one buffer, so a short reply needs no second write.
    return WriteAll(fd, reply.data(), reply.size());
}

bool WriteUnlinkReply(int fd, const Request& request, std::int32_t status)
{
    // An unlink reply is the 48-byte header alone; status tells the host how the unlink ended.
    const std::vector<std::uint8_t> reply = ReplyHeader(request, kRetUnlink, status);
    return WriteAll(fd, reply.data(), reply.size());
}

}  // namespace usbip
