/*
 * Serves the same run of bytes in two passes, first as page-sized writes and then as pieces to
 * compare. Both passes count down the same remaining-byte counters and read on in the same file,
 * so Restart has to come between them. The totals come from the full sizes instead, so they hold
 * at any point in a pass.
 */
#include "ops/ImageStream.h"

#include <algorithm>

namespace {

constexpr std::size_t kPage = 256;

std::size_t RoundUpToPage(std::size_t length)
{
    return (length + kPage - 1) / kPage * kPage;
}

}  // namespace

// Keeps only views of the kept bytes and a reference to the file, so all three must outlive the
// stream.
ImageStream::ImageStream(std::span<const std::uint8_t> before, RawFile& file, std::int64_t fileLength,
                         std::span<const std::uint8_t> after)
    : m_before(before), m_file(file), m_after(after), m_fileLength(fileLength)
{
    Restart(fileLength);
}

// Resets the counters but doesn't rewind m_file, which must already stand at its start. A negative
// length counts as 0, which keeps the unsigned sums below from wrapping.
void ImageStream::Restart(std::int64_t fileLength)
{
    m_fileLength = std::max<std::int64_t>(fileLength, 0);
    m_beforeLeft = m_before.size();
    m_fileLeft = m_fileLength;
    m_afterLeft = m_after.size();
    const std::size_t content = m_before.size() + static_cast<std::size_t>(m_fileLength) + m_after.size();
    // With 1000 bytes of content the pages take 1024, so the filler is 24; content that ends on a
    // page boundary gets none.
    m_fillerLeft = RoundUpToPage(content) - content;
}

std::int64_t ImageStream::CompareTotal() const
{
    return static_cast<std::int64_t>(m_before.size()) + m_fileLength + static_cast<std::int64_t>(m_after.size());
}

std::int64_t ImageStream::WriteTotal() const
{
    const std::size_t content = m_before.size() + static_cast<std::size_t>(m_fileLength) + m_after.size();
    return static_cast<std::int64_t>(RoundUpToPage(content));
}

std::size_t ImageStream::CopyKept(std::span<const std::uint8_t> from, std::size_t& left, std::span<std::uint8_t> to,
                                  std::size_t most)
{
    const std::size_t count = std::min({left, most, to.size()});
    // The position follows from what is left: with 30 of 100 bytes left, copying starts at byte
    // 70.
    std::copy_n(from.begin() + static_cast<std::ptrdiff_t>(from.size() - left), count, to.begin());
    left -= count;
    return count;
}

// Also returns 0 once everything is handed out, so a caller tells the end from a shortened file by
// counting against WriteTotal.
std::size_t ImageStream::NextWrite(std::span<std::uint8_t> chunk)
{
    std::size_t length = 0;
    if (m_beforeLeft > 0) {
        length = CopyKept(m_before, m_beforeLeft, chunk, chunk.size());
    } else if (m_fileLeft > 0) {
        const auto wanted =
            static_cast<std::size_t>(std::min<std::int64_t>(m_fileLeft, static_cast<std::int64_t>(chunk.size())));
        length = m_file.ReadUpTo(chunk.first(wanted));
        if (length < wanted)
            return 0;  // the image got shorter since it was measured
        m_fileLeft -= static_cast<std::int64_t>(length);
        if (length < chunk.size()) {
            // The page the image ends in keeps what the flash held after it.
            const std::size_t page = std::min(RoundUpToPage(length), chunk.size());
            length += CopyKept(m_after, m_afterLeft, chunk.subspan(length), page - length);
        }
    } else {
        length = CopyKept(m_after, m_afterLeft, chunk, chunk.size());
    }
    if (length < chunk.size()) {
        std::fill(chunk.begin() + static_cast<std::ptrdiff_t>(length), chunk.end(), 0);
        length = std::min(RoundUpToPage(length), chunk.size());
    }
    return length;
}

ImageStream::Piece ImageStream::NextCompare(std::span<std::uint8_t> chunk)
{
    if (m_beforeLeft > 0)
        return {CopyKept(m_before, m_beforeLeft, chunk, chunk.size()), false};
    if (m_fileLeft > 0) {
        const auto wanted =
            static_cast<std::size_t>(std::min<std::int64_t>(m_fileLeft, static_cast<std::int64_t>(chunk.size())));
        const std::size_t count = m_file.ReadUpTo(chunk.first(wanted));
        m_fileLeft -= static_cast<std::int64_t>(count);
        // A short read is still handed over, flagged as ended, with the bytes that were there.
        return {count, true, count < wanted};
    }
    if (m_afterLeft > 0)
        return {CopyKept(m_after, m_afterLeft, chunk, chunk.size()), false};
    const std::size_t count = std::min(m_fillerLeft, chunk.size());
    std::fill_n(chunk.begin(), count, std::uint8_t{0});
    m_fillerLeft -= count;
    return {count, false};
}
