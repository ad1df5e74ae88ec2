/*
 * Writes a file so that its destination changes only at the last step: Create opens a temporary
 * beside it, Write fills that, and Commit flushes, closes and moves it over the destination. A
 * non-empty m_temporary marks a file this object still has to delete. Discard does that when the
 * object ends, when Create starts anew, when another object is moved in and when Commit fails
 * after it had an open file.
 */
#include "ReplacingFile.h"

#include "WindowsErrors.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <utility>

namespace {

constexpr int kNameAttempts = 100;

// Keeps errno of the failed step while the caller cleans up.
class SavedErrno {
public:
    SavedErrno() : m_error(errno) {}
    ~SavedErrno() { errno = m_error; }
    SavedErrno(const SavedErrno&) = delete;
    SavedErrno& operator=(const SavedErrno&) = delete;

private:
    int m_error;
};

// "<destination>.<process>-<tick>-<n>": unique enough with the exclusive create below.
std::string TemporaryName(const std::string& destination, int attempt)
{
    static std::atomic<unsigned> counter{0};
    char suffix[64];
    std::snprintf(suffix, sizeof suffix, ".%lx-%llx-%x", static_cast<unsigned long>(::GetCurrentProcessId()),
                  static_cast<unsigned long long>(::GetTickCount64()), counter++ + static_cast<unsigned>(attempt));
    return destination + suffix;
}

}  // namespace

ReplacingFile::~ReplacingFile()
{
    Discard();
}

// A moved-from string may keep its text, so the name is exchanged for an empty one; otherwise the
// source's destructor could delete the file that now belongs to this object.
ReplacingFile::ReplacingFile(ReplacingFile&& other) noexcept
    : m_fd(std::move(other.m_fd)),
      m_destination(std::move(other.m_destination)),
      m_temporary(std::exchange(other.m_temporary, {}))
{
}

ReplacingFile& ReplacingFile::operator=(ReplacingFile&& other) noexcept
{
    if (this != &other) {
        // This object's own unfinished file goes first, since its name is about to be overwritten.
        Discard();
        m_fd = std::move(other.m_fd);
        m_destination = std::move(other.m_destination);
        m_temporary = std::exchange(other.m_temporary, {});
    }
    return *this;
}

void ReplacingFile::Discard()
{
    const SavedErrno saved;
    // Closed before the deletion: Windows does not delete a file that the C library still holds
    // open.
    m_fd.Reset();
    if (!m_temporary.empty())
        ::_unlink(m_temporary.c_str());
    m_temporary.clear();
}

int ReplacingFile::Create(const std::string& path, Replaces replaces)
{
    Discard();
    m_destination = path;
    struct _stat64 existing {};
    // A path that cannot be queried, such as one that does not exist yet, passes on to the create
    // below. Folders are refused in either mode, other non-regular targets only under
    // Replaces::RegularFile.
    if (::_stat64(m_destination.c_str(), &existing) == 0 && (existing.st_mode & _S_IFMT) != _S_IFREG) {
        if ((existing.st_mode & _S_IFMT) == _S_IFDIR)
            return EISDIR;
        if (replaces == Replaces::RegularFile)
            return EINVAL;
    }
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        std::string temporary = TemporaryName(m_destination, attempt);
        // Binary mode: the bytes go to the disk exactly as given.
        FileDescriptor fd(::_open(temporary.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                                  _S_IREAD | _S_IWRITE));
        if (fd.IsOpen()) {
            m_fd = std::move(fd);
            m_temporary = std::move(temporary);
            return 0;
        }
        // Only a collision of names leads to another attempt; other errors go straight to the
        // caller.
        if (errno != EEXIST)
            return errno;
    }
    return EEXIST;
}

bool ReplacingFile::Write(std::span<const std::uint8_t> bytes)
{
    std::size_t done = 0;
    while (m_fd.IsOpen() && done < bytes.size()) {
        // _write reports its count as an int, so one piece is held to 1 GiB: 2.5 GiB goes out as
        // 1, 1 and 0.5 when each write is complete. A shorter write just leaves more for the next
        // round.
        const std::size_t most = std::min<std::size_t>(bytes.size() - done, 1u << 30);
        const int put = ::_write(m_fd.Get(), bytes.data() + done, static_cast<unsigned>(most));
        if (put <= 0)
            return false;
        done += static_cast<std::size_t>(put);
    }
    return m_fd.IsOpen() && done == bytes.size();
}

bool ReplacingFile::Commit(mode_t)
{
    // Windows keeps no permission bits to carry over: the file takes the folder's access rules.
    if (!m_fd.IsOpen()) {
        errno = EBADF;
        return false;
    }
    const bool flushed = ::_commit(m_fd.Get()) == 0;
    // The descriptor must be closed before the move, because Windows does not rename a file that
    // is open without delete sharing.
    m_fd.Reset();
    if (!flushed) {
        Discard();
        return false;
    }
    if (!::MoveFileExA(m_temporary.c_str(), m_destination.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        // Set before Discard, whose SavedErrno then carries the reason through the clean-up.
        SetErrnoFromLastError();
        Discard();
        return false;
    }
    // The temporary name no longer belongs to this object, so a later Discard must find nothing to
    // delete.
    m_temporary.clear();
    return true;
}

mode_t ReplacementMode(const std::string&)
{
    return 0666;
}
