#pragma once

#include "ops/RawFile.h"

#include <cstddef>
#include <cstdint>
#include <span>

// The bytes a flash phase puts into the blocks it erases, in flash order: the kept bytes of the
// first block before the image, the image file, the kept bytes of the last block after it. The
// phase writes them in chunks and then reads the same range back to compare it.
class ImageStream {
public:
    ImageStream(std::span<const std::uint8_t> before, RawFile& file, std::int64_t fileLength,
                std::span<const std::uint8_t> after);

    // How many bytes the writes send: everything, the last chunk raised to a whole page.
    [[nodiscard]] std::int64_t WriteTotal() const;
    // How many bytes of content the comparison reads back: everything but the page filler.
    [[nodiscard]] std::int64_t CompareTotal() const;
    // The zero filler of the last page, which the comparison reads back after the content: the device
    // was given it to write as much as the image.
    [[nodiscard]] std::int64_t FillerLength() const { return WriteTotal() - CompareTotal(); }
    [[nodiscard]] std::size_t BeforeLeft() const { return m_beforeLeft; }

    // The next write into `chunk`. The kept bytes before the image go in chunks of their own; the
    // image's last chunk is raised to a whole page with the kept bytes after it (zero bytes where
    // there are none), and what is left of them follows. 0 when the file ended before its length.
    std::size_t NextWrite(std::span<std::uint8_t> chunk);

    struct Piece {
        std::size_t count = 0;
        bool fromFile = false;
        bool fileEnded = false;  // the file ended before its length: it is not what was written
    };
    // The next piece to compare: the kept bytes before the image at once, then the file in chunks
    // of chunk.size(), then the kept bytes after it at once, then the zero filler.
    Piece NextCompare(std::span<std::uint8_t> chunk);

    // From the start again, with the file opened anew (its length measured again).
    void Restart(std::int64_t fileLength);

private:
    std::size_t CopyKept(std::span<const std::uint8_t> from, std::size_t& left, std::span<std::uint8_t> to,
                         std::size_t most);

    std::span<const std::uint8_t> m_before;
    RawFile& m_file;
    std::span<const std::uint8_t> m_after;
    std::int64_t m_fileLength;
    std::size_t m_beforeLeft = 0;
    std::int64_t m_fileLeft = 0;
    std::size_t m_afterLeft = 0;
    std::size_t m_fillerLeft = 0;
};
