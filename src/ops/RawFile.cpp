#include "RawFile.h"

#include "SystemErrorText.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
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
    if (this != &other) {
        Close();
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

int RawFile::OpenForReading(const std::string& path)
{
    return Open(path, O_RDONLY);
}

int RawFile::Open(const std::string& path, int flags)
{
    Close();
    // Non-blocking only for the open itself: a pipe without a partner must not hang the worker.
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK, 0666);
    if (fd < 0)
        return errno;
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        const int error = S_ISDIR(status.st_mode) ? EISDIR : EINVAL;
        ::close(fd);
        return error;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    m_fd = fd;
    return 0;
}

std::int64_t RawFile::Length() const
{
    struct stat status {};
    if (m_fd < 0 || ::fstat(m_fd, &status) != 0)
        return -1;
    return static_cast<std::int64_t>(status.st_size);
}

std::size_t RawFile::ReadUpTo(std::span<std::uint8_t> buffer)
{
    std::size_t done = 0;
    while (m_fd >= 0 && done < buffer.size()) {
        const ssize_t got = ::read(m_fd, buffer.data() + done, buffer.size() - done);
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
