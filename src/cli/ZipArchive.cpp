/*
 * Builds a zip archive in memory. Add compresses a member at once and notes the offset its local
 * header will have; Bytes then writes the headers and data in the order of adding, followed by the
 * central directory and the end record. The offsets are worked out ahead of the writing, so Add
 * and Bytes must agree on the layout to the byte. Bytes changes nothing in the archive and can be
 * called again after further members.
 */
#include "cli/ZipArchive.h"

#include <zlib.h>

namespace {

constexpr std::uint32_t kLocalHeader = 0x04034b50;
constexpr std::uint32_t kCentralHeader = 0x02014b50;
constexpr std::uint32_t kEndOfCentral = 0x06054b50;
constexpr std::uint16_t kVersion = 20;  // 2.0: deflate
constexpr std::uint16_t kDeflated = 8;
// Flag bit 11 declares the names to be UTF-8; they are written as given, so callers must pass
// UTF-8.
constexpr std::uint16_t kUtf8Names = 1u << 11;
// Day in bits 0 to 4, month in bits 5 to 8, years since 1980 above them.
constexpr std::uint16_t kDosDate = (1u << 5) | 1u;  // 1980-01-01: members carry no time of their own
// Signature 4, version 2 and the 24 bytes that `common` writes in Bytes; a field added there
// changes this too.
constexpr std::size_t kLocalHeaderSize = 30;

void Put16(std::vector<std::uint8_t>& out, std::uint16_t value)
{
    // Low byte first, as zip wants it, whatever the machine's own order.
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void Put32(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    Put16(out, static_cast<std::uint16_t>(value));
    Put16(out, static_cast<std::uint16_t>(value >> 16));
}

bool RawDeflate(const std::string& content, std::vector<std::uint8_t>& out)
{
    z_stream stream{};
    // Negative window bits: raw deflate, as zip wants it (no zlib header or trailer).
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return false;
    // With room for the worst case a single deflate call can finish the stream; the buffer is cut
    // to the real length afterwards.
    out.resize(deflateBound(&stream, static_cast<uLong>(content.size())));
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(content.data()));
    stream.avail_in = static_cast<uInt>(content.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    const int result = deflate(&stream, Z_FINISH);
    // Read before deflateEnd, while the stream's state is still valid.
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return result == Z_STREAM_END;
}

}  // namespace

bool ZipArchive::Add(const std::string& name, const std::string& content)
{
    Member member;
    member.name = name;
    member.size = static_cast<std::uint32_t>(content.size());
    // Zip's checksum covers the content before compression.
    member.crc = static_cast<std::uint32_t>(
        crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(content.data()), static_cast<uInt>(content.size())));
    // On failure neither the list nor the offset has changed, so the archive stays as it was.
    if (!RawDeflate(content, member.compressed))
        return false;
    member.offset = m_offset;
    // A first member with a 5-byte name and 10 compressed bytes puts the next one at 45.
    m_offset += static_cast<std::uint32_t>(kLocalHeaderSize + name.size() + member.compressed.size());
    m_members.push_back(std::move(member));
    return true;
}

std::vector<std::uint8_t> ZipArchive::Bytes() const
{
    std::vector<std::uint8_t> out;
    // The run of fields that local and central headers share, in the same order; each header
    // writes its own fields around it.
    const auto common = [&](const Member& m) {
        Put16(out, kUtf8Names);
        Put16(out, kDeflated);
        Put16(out, 0);  // time
        Put16(out, kDosDate);
        Put32(out, m.crc);
        Put32(out, static_cast<std::uint32_t>(m.compressed.size()));
        Put32(out, m.size);
        Put16(out, static_cast<std::uint16_t>(m.name.size()));
        Put16(out, 0);  // extra field
    };
    for (const Member& m : m_members) {
        Put32(out, kLocalHeader);
        Put16(out, kVersion);
        common(m);
        out.insert(out.end(), m.name.begin(), m.name.end());
        out.insert(out.end(), m.compressed.begin(), m.compressed.end());
    }
    // Equals m_offset when Add and the loop above agree.
    const auto centralStart = static_cast<std::uint32_t>(out.size());
    for (const Member& m : m_members) {
        Put32(out, kCentralHeader);
        Put16(out, kVersion);  // made by
        Put16(out, kVersion);  // needed
        common(m);
        Put16(out, 0);  // comment
        Put16(out, 0);  // disk
        Put16(out, 0);  // internal attributes
        Put32(out, 0);  // external attributes
        // Leads a reader from the directory entry back to the member's local header.
        Put32(out, m.offset);
        out.insert(out.end(), m.name.begin(), m.name.end());
    }
    // Measured before the end record is appended, as the size must not include it.
    const auto centralSize = static_cast<std::uint32_t>(out.size()) - centralStart;
    Put32(out, kEndOfCentral);
    Put16(out, 0);
    Put16(out, 0);
    // The count appears twice, for this disk and for the whole archive; with a single disk they
    // are equal.
    Put16(out, static_cast<std::uint16_t>(m_members.size()));
    Put16(out, static_cast<std::uint16_t>(m_members.size()));
    Put32(out, centralSize);
    Put32(out, centralStart);
    Put16(out, 0);
    return out;
}
