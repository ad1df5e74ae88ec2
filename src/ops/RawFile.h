#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

// A file of raw bytes, closed when the object goes. Images are opened read-only and never locked:
// other programs may read or replace them meanwhile. Only regular files are taken, so a folder,
// a pipe or a device node chosen by mistake is refused instead of blocking or being written.
class RawFile {
public:
    RawFile() = default;
    ~RawFile();
    RawFile(RawFile&& other) noexcept;
    RawFile& operator=(RawFile&& other) noexcept;
    RawFile(const RawFile&) = delete;
    RawFile& operator=(const RawFile&) = delete;

    // 0 when the file is open, otherwise the errno of the failure.
    int OpenForReading(const std::string& path);

    [[nodiscard]] bool IsOpen() const { return m_fd >= 0; }
    // The file's current length in bytes; -1 when it cannot be told.
    [[nodiscard]] std::int64_t Length() const;
    // Reads until the buffer is full or the file ends; returns the number of bytes read
    // (a read error ends the reading like the end of the file).
    std::size_t ReadUpTo(std::span<std::uint8_t> buffer);
    // false when the last buffered writes failed.
    bool Close();

private:
    int m_fd = -1;
};

// The system's text for a failed open, as a message box shows it (at most 255 characters).
std::string OpenErrorText(int errorCode);
