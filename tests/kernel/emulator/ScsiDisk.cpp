/*
 * Executes one SCSI command at a time and logs its outcome. Vendor commands go to the handler, the
 * others to a fixed read-only disk whose answers are built here. What ties commands together is
 * m_sense: a failure leaves its reason there, REQUEST SENSE reports and clears it, and other
 * commands replace or clear it. The standard handlers return how many bytes they produced, from
 * which ExecuteStandard works out the residue.
 */
#include "tests/kernel/emulator/ScsiDisk.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

// 64 blocks of 512 bytes make a medium of 32768 bytes.
constexpr std::uint32_t kBlocks = 64;
constexpr std::uint32_t kBlockLength = 512;

void Put32BigEndian(std::uint8_t* p, std::uint32_t value)
{
    p[0] = static_cast<std::uint8_t>(value >> 24);
    p[1] = static_cast<std::uint8_t>(value >> 16);
    p[2] = static_cast<std::uint8_t>(value >> 8);
    p[3] = static_cast<std::uint8_t>(value);
}

std::uint32_t Get16BigEndian(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(p[0]) << 8 | p[1];
}

std::uint32_t Get32BigEndian(const std::uint8_t* p)
{
    // The shift binds tighter than the OR, so the first two bytes form the upper half: 00 01 00 02
    // gives 0x00010002.
    return Get16BigEndian(p) << 16 | Get16BigEndian(p + 2);
}

const char* DirectionName(const ScsiCommand& command)
{
    if (command.transferLength == 0)
        return "none";
    return command.dataIn ? "in" : "out";
}

}  // namespace

ScsiDisk::ScsiDisk(VendorCommands& vendor, CommandLog& log, std::string serial)
    : m_vendor(vendor), m_log(log), m_serial(std::move(serial))
{
}

ScsiAnswer ScsiDisk::Execute(const ScsiCommand& command)
{
    ScsiAnswer answer;
    if (command.cdb[0] == kVendorOpcode) {
        // Stands as the reason if the handler fails a command without setting its own.
        Sense sense = kInvalidOpcode;
        answer = m_vendor.Execute(command, sense);
        // Keeps the residue within the transfer. LogCommand subtracts it from the unsigned length,
        // which would wrap if it were larger.
        answer.residue = std::min(answer.residue, command.transferLength);
        // Only a failed command leaves sense behind; a pass or a phase error clears it.
        m_sense = answer.status == kCswFailed ? sense : Sense{};
    } else {
        answer = ExecuteStandard(command);
    }
    LogCommand(command, answer);
    return answer;
}

ScsiAnswer ScsiDisk::ExecuteStandard(const ScsiCommand& command)
{
    const std::uint8_t opcode = command.cdb[0];
    // REQUEST SENSE has to see what the previous command left, so it alone does not clear it here.
    if (opcode != 0x03)
        m_sense = {};
    bool failed = false;
    bool hasData = true;  // the command has a data-in stage
    std::uint32_t produced = 0;
    switch (opcode) {
    case 0x03: produced = RequestSense(command); break;
    case 0x12: produced = Inquiry(command, failed); break;
    case 0x25: {  // READ CAPACITY(10)
        std::array<std::uint8_t, 8> capacity{};
        // READ CAPACITY reports the address of the last block, not the number of blocks: 63 here.
        Put32BigEndian(capacity.data(), kBlocks - 1);
        Put32BigEndian(capacity.data() + 4, kBlockLength);
        produced = Reply(command, capacity, 8);
        break;
    }
    case 0x1A:
    case 0x5A: produced = ModeSense(command, failed); break;
    case 0x28: produced = ReadBlocks(command, failed); break;
    // TEST UNIT READY, START STOP UNIT, PREVENT ALLOW MEDIUM REMOVAL, SYNCHRONIZE CACHE
    case 0x00:
    case 0x1B:
    case 0x1E:
    case 0x35: hasData = false; break;
    // The residue is the whole transfer, since no data moved.
    default: m_sense = kInvalidOpcode; return ScsiAnswer{kCswFailed, command.transferLength};
    }
    if (failed)
        return ScsiAnswer{kCswFailed, command.transferLength};
    // Data the host did not ask for (no stage, or the other direction): a phase error.
    if (hasData && (command.transferLength == 0 || !command.dataIn))
        return ScsiAnswer{kCswPhaseError, command.transferLength};
    // An INQUIRY with room for 255 bytes that produces 36 has a residue of 219. For data-out
    // nothing is taken, so the residue is the full length.
    return ScsiAnswer{kCswPassed, command.transferLength - (command.dataIn ? produced : 0)};
}

std::uint32_t ScsiDisk::Reply(const ScsiCommand& command, std::span<const std::uint8_t> bytes, std::uint32_t allocation)
{
    if (!command.dataIn)
        return 0;
    // A host may ask for less than the reply holds or offer a shorter data stage: 36 bytes with an
    // allocation of 5 copy 5. A shortened reply is not an error.
    const std::size_t count = std::min<std::size_t>({bytes.size(), allocation, command.data.size()});
    std::copy_n(bytes.begin(), count, command.data.begin());
    return static_cast<std::uint32_t>(count);
}

std::uint32_t ScsiDisk::RequestSense(const ScsiCommand& command)
{
    std::array<std::uint8_t, 18> sense{};
    sense[0] = 0x70;  // current error, fixed format
    sense[2] = m_sense.key;
    // Counts the bytes after this one: 18 in all, less the first 8.
    sense[7] = 10;
    sense[12] = m_sense.asc;
    sense[13] = m_sense.ascq;
    // Reported once: the sense is forgotten even if the host took only part of the reply.
    m_sense = {};
    return Reply(command, sense, command.cdb[4]);
}

std::uint32_t ScsiDisk::Inquiry(const ScsiCommand& command, bool& failed)
{
    const std::uint32_t allocation = Get16BigEndian(&command.cdb[3]);
    std::array<std::uint8_t, 96> reply{};
    // With this bit clear the host wants the standard data, otherwise the page named in byte 2.
    if ((command.cdb[1] & 1) == 0) {
        reply[1] = 0x80;  // removable
        reply[2] = 0x02;
        reply[3] = 0x02;
        // The bytes that follow byte 4: 36 - 5 = 31.
        reply[4] = 31;
        // Fixed fields padded with spaces: 8 characters of vendor, 16 of product and 4 of
        // revision, which fill bytes 8 to 35. The terminating zero is not copied.
        std::memcpy(&reply[8], "VEDARER USB BOOT DEVICE 1.00", 28);
        return Reply(command, std::span(reply).first(36), allocation);
    }
    switch (command.cdb[2]) {
    case 0x00:  // supported pages: this one and the serial number
        reply[3] = 2;
        reply[5] = 0x80;
        return Reply(command, std::span(reply).first(6), allocation);
    case 0x80: {
        // A serial longer than 92 characters is cut to fit behind the 4-byte page header. The
        // default of 12 characters gives a reply of 16 bytes.
        const std::size_t length = std::min<std::size_t>(m_serial.size(), reply.size() - 4);
        reply[1] = 0x80;
        reply[3] = static_cast<std::uint8_t>(length);
        std::memcpy(&reply[4], m_serial.data(), length);
        return Reply(command, std::span(reply).first(4 + length), allocation);
    }
    default:
        m_sense = kInvalidField;
        failed = true;
        return 0;
    }
}

std::uint32_t ScsiDisk::ModeSense(const ScsiCommand& command, bool& failed)
{
    // The upper two bits choose current, changeable, default or saved values and make no
    // difference here.
    const std::uint8_t page = command.cdb[2] & 0x3F;
    if (page != 0x3F && page != 0x00) {
        failed = true;
        return 0;
    }
    // Headers only, with the write-protect bit: the medium is read-only.
    if (command.cdb[0] == 0x1A) {
        // The first byte counts what follows it, so 3 of 4 bytes. In the longer header below the
        // length takes two bytes, hence 6 of 8.
        const std::array<std::uint8_t, 4> header{3, 0, 0x80, 0};
        return Reply(command, header, command.cdb[4]);
    }
    const std::array<std::uint8_t, 8> header{0, 6, 0, 0x80, 0, 0, 0, 0};
    return Reply(command, header, Get16BigEndian(&command.cdb[7]));
}

std::uint32_t ScsiDisk::ReadBlocks(const ScsiCommand& command, bool& failed)
{
    // 64 bits wide so that the sum below cannot wrap: block 0xFFFFFFFF plus 1 would be 0 in 32
    // bits and pass the check.
    const std::uint64_t first = Get32BigEndian(&command.cdb[2]);
    const std::uint32_t count = Get16BigEndian(&command.cdb[7]);
    // Blocks 60 to 63 pass, as 60 + 4 = 64; a start at 61 with the same count fails. A count of
    // zero is valid and moves nothing.
    if (first + count > kBlocks) {
        m_sense = kOutOfRange;
        failed = true;
        return 0;
    }
    // The data stage is zeroed already: the medium holds zeros.
    return command.dataIn ? std::min(count * kBlockLength, command.transferLength) : 0;
}

void ScsiDisk::LogCommand(const ScsiCommand& command, const ScsiAnswer& answer)
{
    const std::uint8_t* c = command.cdb.data();
    // A vanished command has no status or residue to report, so its line ends early.
    if (answer.vanish) {
        m_log.Line("SCSI op=0x%02x sub=0x%02x dir=%s xfer=%u VANISHED", c[0], c[1], DirectionName(command),
                   command.transferLength);
        return;
    }
    // For data-out the host's bytes are here before the command runs, so the full length counts as
    // moved whatever the residue says.
    const std::uint32_t moved = command.dataIn ? command.transferLength - answer.residue : command.transferLength;
    m_log.Line("SCSI op=0x%02x sub=0x%02x dir=%s xfer=%u data=%u status=%u residue=%u "
               "cdb=%02x %02x %02x %02x %02x %02x %02x %02x %02x %02x",
               c[0], c[1], DirectionName(command), command.transferLength, moved, answer.status, answer.residue, c[0],
               c[1], c[2], c[3], c[4], c[5], c[6], c[7], c[8], c[9]);
}
