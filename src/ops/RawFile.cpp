/*
 * Owns one file descriptor, with -1 standing for no file. Opening, moving and destroying all go
 * through that one value, so a descriptor has a single owner and is closed once.
 */
#include "ops/RawFile.h"

#include "boot/SystemErrorText.h"
#include "platform/FileOpen.h"

#include <unistd.h>

#include <cerrno>
#include <utility>

namespace {

constexpr std::size_t kMaxErrorText = 255;

}  // namespace

RawFile::~RawFile()
{
    Close();
}

RawFile::RawFile(RawFile&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}

RawFile& RawFile::operator=(RawFile&& other) noexcept
{
    // Without this test, a move onto itself would close the file it is meant to keep.
    if (this != &other) {
        Close();
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

int RawFile::OpenForReading(const std::string& path)
{
    // The earlier file goes first, so a failed open leaves the object closed.
    Close();
    const int fd = OpenRegularFileForReading(path);
    if (fd < 0)
        return errno;
    m_fd = fd;
    return 0;
}

std::int64_t RawFile::Length() const
{
    return OpenFileLength(m_fd);
}

std::size_t RawFile::ReadUpTo(std::span<std::uint8_t> buffer)
{
    std::size_t done = 0;
    while (m_fd >= 0 && done < buffer.size()) {
        const ssize_t got = ::read(m_fd, buffer.data() + done, buffer.size() - done);
        // A signal interrupted the read before it got data; the same range is asked for again.
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    return done;
}

bool RawFile::Close()
{
    if (m_fd < 0)
        return true;
    // The descriptor is forgotten before the result is known, so a failed close is not tried again
    // on a number the system may have reused.
    const bool closed = ::close(std::exchange(m_fd, -1)) == 0;
    return closed;
}

std::string OpenErrorText(int errorCode)
{
    std::string text = SystemErrorText(errorCode);
    if (text.size() > kMaxErrorText)
        text.resize(kMaxErrorText);
    return text;
}
