/*
 * Plays a Bulk-Only mass-storage device for a host that talks USB/IP over a file descriptor.
 * Handle takes one request at a time and sends it down the control, bulk-out or bulk-in path; a
 * failed write or a vanishing disk surfaces in its result. A command block from bulk-out fills
 * m_command and m_buffer, ScsiDisk runs the command, and m_stage decides what the next bulk
 * request means. An IN request that arrives too early is kept and tried again after an OUT
 * request.
 */
#include "tests/kernel/emulator/BulkOnlyDevice.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

constexpr std::uint32_t kEndpointIn = 1;  // 0x81
constexpr std::uint32_t kEndpointOut = 2;  // 0x02
constexpr std::uint32_t kMaxPacket = 512;
constexpr std::uint32_t kCbwSignature = 0x43425355;
constexpr std::uint32_t kCswSignature = 0x53425355;
constexpr std::size_t kCbwLength = 31;

// Two-byte fields are low byte first, so 0x16, 0x04 is vendor 0416. The 1, 2, 3 near the end are
// the string numbers StandardRequest serves, 3 being the serial.
constexpr std::array<std::uint8_t, 18> kDeviceDescriptor{18,   1,    0x00, 0x02, 0x00, 0x00, 0x00, 64, 0x16,
                                                         0x04, 0x90, 0xB1, 0x00, 0x01, 1,    2,    3,  1};
constexpr std::array<std::uint8_t, 10> kQualifier{10, 6, 0x00, 0x02, 0, 0, 0, 64, 1, 0};
// The third and fourth bytes hold the total length, 9 + 9 + 7 + 7 = 32, and must change with any
// descriptor added or removed.
constexpr std::array<std::uint8_t, 32> kConfiguration{9,
                                                      2,
                                                      32,
                                                      0,
                                                      1,
                                                      1,
                                                      0,
                                                      0x80,
                                                      50,  // configuration, bus powered
                                                      9,
                                                      4,
                                                      0,
                                                      0,
                                                      2,
                                                      0x08,
                                                      0x06,
                                                      0x50,
                                                      0,  // mass storage, SCSI, Bulk-Only
                                                      7,
                                                      5,
                                                      0x80 | kEndpointIn,
                                                      0x02,
                                                      kMaxPacket & 0xFF,
                                                      kMaxPacket >> 8,
                                                      0,
                                                      7,
                                                      5,
                                                      kEndpointOut,
                                                      0x02,
                                                      kMaxPacket & 0xFF,
                                                      kMaxPacket >> 8,
                                                      0};

std::uint32_t Get32LittleEndian(const std::uint8_t* p)
{
    // The casts come before the shifts because a byte is promoted to int, where 0x80 << 24 does
    // not fit.
    return p[0] | static_cast<std::uint32_t>(p[1]) << 8 | static_cast<std::uint32_t>(p[2]) << 16 |
           static_cast<std::uint32_t>(p[3]) << 24;
}

void Put32LittleEndian(std::uint8_t* p, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Writes each character as a 16-bit unit with a zero high byte. The first byte counts the two
// header bytes too: 15 characters give 32. It has to fit in eight bits, so 126 characters are the
// limit.
std::vector<std::uint8_t> StringDescriptor(const std::string& text)
{
    std::vector<std::uint8_t> descriptor{static_cast<std::uint8_t>(2 + 2 * text.size()), 3};
    for (const char c : text) {
        descriptor.push_back(static_cast<std::uint8_t>(c));
        descriptor.push_back(0);
    }
    return descriptor;
}

}  // namespace

BulkOnlyDevice::BulkOnlyDevice(int fd, ScsiDisk& disk, CommandLog& log, std::string serial)
    : m_fd(fd), m_disk(disk), m_log(log), m_serial(std::move(serial))
{
}

BulkOnlyDevice::After BulkOnlyDevice::Handle(const usbip::Request& request)
{
    // Cleared per request, so VendorCommandDone is reported just once, for the request during
    // which the status went out.
    m_vendorDone = false;
    if (request.command == usbip::kCmdUnlink) {
        // A kept request can still be withdrawn and then gets no reply of its own; otherwise there
        // is nothing left to cancel and the unlink reports 0.
        const bool kept = m_keptIn && m_keptIn->seqnum == request.unlinkSeqnum;
        if (kept)
            m_keptIn.reset();
        m_log.Line("UNLINK seq=%u %s", request.unlinkSeqnum, kept ? "(kept IN request)" : "(already answered)");
        if (!usbip::WriteUnlinkReply(m_fd, request, kept ? usbip::kUnlinked : 0))
            m_broken = true;
    } else if (request.command != usbip::kCmdSubmit) {
        m_log.Line("PROTOCOL_ERROR command=0x%x", request.command);
        m_broken = true;
    } else if (request.endpoint == 0) {
        Control(request);
    } else if (request.endpoint == kEndpointOut && !request.IsIn()) {
        BulkOut(request);
        // The OUT request may have finished a command block or the data stage, so a waiting IN
        // request may now have data, a status or a stall to fetch.
        AnswerKeptIn();
    } else if (request.endpoint == kEndpointIn && request.IsIn()) {
        if (!BulkIn(request)) {
            if (m_keptIn)
                Reply(request, usbip::kStall);  // only one IN request at a time
            else
                m_keptIn = request;
        }
    } else {
        Reply(request, usbip::kStall);
    }
    if (m_broken)
        return After::Broken;
    if (m_vanish)
        return After::Vanish;
    return m_vendorDone ? After::VendorCommandDone : After::Continue;
}

void BulkOnlyDevice::Reply(const usbip::Request& request, std::int32_t status, std::span<const std::uint8_t> data,
                           std::uint32_t outActual)
{
    if (!usbip::WriteSubmitReply(m_fd, request, status, data, outActual))
        m_broken = true;
}

void BulkOnlyDevice::Control(const usbip::Request& request)
{
    const std::uint8_t* setup = request.setup.data();
    const std::uint8_t type = setup[0];
    const std::uint8_t code = setup[1];
    const auto value = static_cast<std::uint16_t>(setup[2] | setup[3] << 8);
    const auto index = static_cast<std::uint16_t>(setup[4] | setup[5] << 8);
    const std::uint32_t wanted = setup[6] | static_cast<std::uint32_t>(setup[7]) << 8;
    std::vector<std::uint8_t> reply;
    // Bits 5 and 6 of the type select standard or class requests; the other kinds are stalled, as
    // is any request the two handlers refuse.
    const bool done = (type & 0x60) == 0x00   ? StandardRequest(type, code, value, index, reply)
                      : (type & 0x60) == 0x20 ? ClassRequest(type, code, reply)
                                              : false;
    if (!done) {
        m_log.Line("CONTROL_STALL type=%02x request=%02x value=%04x index=%04x length=%u", type, code, value, index,
                   wanted);
        return Reply(request, usbip::kStall);
    }
    if ((type & 0x80) == 0)
        reply.clear();
    // The host may ask for less than there is: a request for 9 bytes of the 32-byte configuration
    // gets the first 9.
    reply.resize(std::min<std::size_t>({reply.size(), wanted, request.length}));
    Reply(request, 0, reply);
}

bool BulkOnlyDevice::StandardRequest(std::uint8_t type, std::uint8_t code, std::uint16_t value, std::uint16_t index,
                                     std::vector<std::uint8_t>& reply)
{
    const bool toEndpoint = (type & 0x1F) == 2;
    const std::uint32_t endpoint = index & 0x7F;
    switch (code) {
    case 0:  // GET_STATUS
        reply = {0, 0};
        if (toEndpoint)
            reply[0] = endpoint == kEndpointIn ? m_haltIn : endpoint == kEndpointOut ? m_haltOut : 0;
        return true;
    case 1:  // CLEAR_FEATURE (ENDPOINT_HALT)
        // Lifts the halt but leaves m_stage alone: after a stalled data stage the next IN request
        // then fetches the status.
        if (toEndpoint && value == 0) {
            (endpoint == kEndpointIn ? m_haltIn : m_haltOut) = false;
            m_log.Line("CLEAR_HALT endpoint=0x%02x", index);
        }
        return true;
    case 3:  // SET_FEATURE
        if (toEndpoint && value == 0)
            (endpoint == kEndpointIn ? m_haltIn : m_haltOut) = true;
        return true;
    case 5: return true;  // SET_ADDRESS: vhci-hcd does it
    case 6:  // GET_DESCRIPTOR
        switch (value >> 8) {
        case 1: reply.assign(kDeviceDescriptor.begin(), kDeviceDescriptor.end()); return true;
        case 2: reply.assign(kConfiguration.begin(), kConfiguration.end()); return true;
        case 6: reply.assign(kQualifier.begin(), kQualifier.end()); return true;
        case 3:
            switch (value & 0xFF) {
            case 0: reply = {4, 3, 0x09, 0x04}; return true;  // English (US)
            case 1: reply = StringDescriptor("Vedarer"); return true;
            case 2: reply = StringDescriptor("USB Boot Device"); return true;
            case 3: reply = StringDescriptor(m_serial); return true;
            default: return false;
            }
        default: return false;
        }
    case 8: reply = {m_configuration}; return true;  // GET_CONFIGURATION
    case 9:  // SET_CONFIGURATION
        m_configuration = static_cast<std::uint8_t>(value);
        m_haltIn = m_haltOut = false;
        ResetTransport();
        m_log.Line("SET_CONFIGURATION %u", value);
        return true;
    case 10: reply = {0}; return true;  // GET_INTERFACE
    case 11:  // SET_INTERFACE
        m_haltIn = m_haltOut = false;
        ResetTransport();
        return true;
    default: return false;
    }
}

bool BulkOnlyDevice::ClassRequest(std::uint8_t type, std::uint8_t code, std::vector<std::uint8_t>& reply)
{
    if ((type & 0x1F) != 1)
        return false;
    if (code == 0xFE && (type & 0x80)) {  // GET_MAX_LUN: one LUN
        reply = {0};
        return true;
    }
    if (code == 0xFF && !(type & 0x80)) {
        // Moves only the stage; halts stay set until the host clears them by a separate request.
        ResetTransport();
        m_log.Line("BULK_ONLY_RESET");
        return true;
    }
    return false;
}

void BulkOnlyDevice::BulkOut(const usbip::Request& request)
{
    if (m_haltOut)
        return Reply(request, usbip::kStall);
    if (m_stage == Stage::CommandBlock)
        return CommandBlock(request);
    if (m_stage == Stage::DataOut) {
        // Takes no more than the buffer has room for; bytes beyond the announced length are
        // dropped, though the reply counts the whole request.
        const std::size_t count = std::min<std::size_t>(request.outData.size(), m_buffer.size() - m_position);
        std::copy_n(request.outData.begin(), count, m_buffer.begin() + m_position);
        m_position += static_cast<std::uint32_t>(count);
        Reply(request, 0, {}, request.length);
        if (m_position >= m_command.transferLength) {
            Execute();
            m_stage = Stage::Status;
        }
        return;
    }
    m_log.Line("UNEXPECTED_OUT length=%u", request.length);
    m_haltOut = true;
    Reply(request, usbip::kStall);
}

void BulkOnlyDevice::CommandBlock(const usbip::Request& request)
{
    const std::vector<std::uint8_t>& cbw = request.outData;
    // The length is tested first, since the other tests read fixed offsets. Only unit 0 and
    // commands of 1 to 16 bytes are accepted.
    if (cbw.size() != kCbwLength || Get32LittleEndian(cbw.data()) != kCbwSignature || (cbw[13] & 0x0F) != 0 ||
        cbw[14] < 1 || cbw[14] > 16) {
        m_log.Line("BAD_CBW length=%zu", cbw.size());
        m_haltIn = m_haltOut = true;  // until the host's reset recovery
        return Reply(request, usbip::kStall);
    }
    m_tag = Get32LittleEndian(&cbw[4]);
    m_command = ScsiCommand{};
    m_command.transferLength = Get32LittleEndian(&cbw[8]);
    m_command.dataIn = (cbw[12] & 0x80) != 0;
    m_command.cdbLength = cbw[14];
    std::copy_n(cbw.begin() + 15, m_command.cdbLength, m_command.cdb.begin());
    if (m_command.transferLength > usbip::kMaxTransfer) {
        m_log.Line("TRANSFER_TOO_LONG %u", m_command.transferLength);
        m_broken = true;
        return;
    }
    // Sized and zeroed before m_command.data is set from it, so nothing of the previous command
    // remains. The data-out stage fills this buffer and BulkIn sends from it.
    m_buffer.assign(m_command.transferLength, 0);
    m_command.data = m_buffer;
    m_position = 0;
    m_available = 0;
    Reply(request, 0, {}, request.length);
    // With outgoing data the command waits for the data stage; otherwise it runs at once, and its
    // data or, with none expected, its status is next.
    if (m_command.transferLength > 0 && !m_command.dataIn) {
        m_stage = Stage::DataOut;
        return;
    }
    Execute();
    m_stage = m_command.transferLength > 0 && m_command.dataIn ? Stage::DataIn : Stage::Status;
}

void BulkOnlyDevice::Execute()
{
    m_answer = m_disk.Execute(m_command);
    if (m_answer.vanish) {
        m_vanish = true;
        return;
    }
    // The residue is what the disk left undone: 4096 bytes asked with a residue of 512 leaves 3584
    // to send. It must not exceed the transfer length, or the unsigned difference wraps.
    m_available = m_command.dataIn ? m_command.transferLength - m_answer.residue : 0;
}

bool BulkOnlyDevice::BulkIn(const usbip::Request& request)
{
    if (m_haltIn) {
        Reply(request, usbip::kStall);
        return true;
    }
    if (m_stage == Stage::DataIn) {
        // With no data left the count is 0. With 1024 of 4096 bytes available and requests of 512,
        // two are filled and the third gets a stall without data.
        const std::uint32_t count = std::min(m_available - m_position, request.length);
        const std::span<const std::uint8_t> data(m_buffer.data() + m_position, count);
        m_position += count;
        if (count == request.length) {
            if (m_position >= m_command.transferLength) {
                m_stage = Stage::Status;
            } else if (m_position >= m_available && m_available % kMaxPacket != 0) {
                // The last packet was already short, as with 100 of 512 announced bytes and a
                // request for 100, so the data has visibly ended and no stall is needed.
                m_stage = Stage::Status;
                EndDataIn("short-packet");
            }
            // else: out of data on a packet boundary, the next IN request gets the stall
            Reply(request, 0, data);
        } else if (m_available % kMaxPacket == 0) {
            // 3584 bytes for a request of 4096 are 7 full packets, so no short packet can mark the
            // end. The stall does it, sent with the data, and the endpoint stays halted until the
            // host clears it.
            m_haltIn = true;
            m_stage = Stage::Status;
            EndDataIn("stall");
            Reply(request, usbip::kStall, data);
        } else {
            m_stage = Stage::Status;
            EndDataIn("short-packet");
            // 3600 bytes are 7 packets and 16 bytes, so the short packet ends the stage. The data
            // goes along even when the host's flag turns the status into a refusal.
            Reply(request, (request.flags & usbip::kShortNotOk) ? usbip::kShortRefused : 0, data);
        }
        return true;
    }
    if (m_stage == Stage::Status) {
        std::array<std::uint8_t, 13> csw{};
        Put32LittleEndian(csw.data(), kCswSignature);
        // The tag comes from the command block, so the host can match the status to its command.
        Put32LittleEndian(&csw[4], m_tag);
        Put32LittleEndian(&csw[8], m_answer.residue);
        csw[12] = m_answer.status;
        m_stage = Stage::CommandBlock;
        Reply(request, 0, std::span(csw).first(std::min<std::size_t>(csw.size(), request.length)));
        // Set only with the status reply, so the device does not leave before the host has been
        // sent the result.
        m_vendorDone = m_command.cdb[0] == ScsiDisk::kVendorOpcode;
        return true;
    }
    return false;
}

void BulkOnlyDevice::EndDataIn(const char* how)
{
    m_log.Line("DATA_IN_SHORT tag=0x%08x op=0x%02x sent=%u of=%u residue=%u end=%s", m_tag, m_command.cdb[0],
               m_position, m_command.transferLength, m_answer.residue, how);
}

void BulkOnlyDevice::AnswerKeptIn()
{
    // After a vanish the kept request stays unanswered, as with a device pulled out.
    if (!m_keptIn || m_broken || m_vanish)
        return;
    if (m_stage == Stage::DataIn || m_stage == Stage::Status || m_haltIn) {
        // Copied, because the reset destroys the original. The stage test above guarantees that
        // BulkIn answers, so its result can be ignored.
        const usbip::Request kept = *m_keptIn;
        m_keptIn.reset();
        BulkIn(kept);
    }
}
