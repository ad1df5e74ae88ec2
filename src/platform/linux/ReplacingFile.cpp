/*
 * Builds the new file beside its destination and swaps it in with rename(), calling POSIX
 * directly. The descriptor is open only between a successful Create() and the next Commit() or
 * Discard(), and m_temporary names the file to unlink until the rename has succeeded. Discard() is
 * the clean-up shared by the destructor, move assignment, Create() and a failed Commit().
 */
#include "ReplacingFile.h"

#include "WriteAll.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <utility>

namespace {

constexpr mode_t kNewFileMode = 0666;
constexpr mode_t kDefaultUmask = 022;

// The umask without changing it (umask() would, for every thread): the kernel tells it here.
mode_t CurrentUmask()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("Umask:", 0) == 0)
            return static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8));
    }
    // Reached when the status file cannot be read or has no such line; new files then get 0666
    // less 022, which is 0644.
    return kDefaultUmask;
}

// The file a path names, through a symbolic link; the path itself when there is nothing yet.
std::string ResolvedDestination(const std::string& path)
{
    struct stat link {};
    if (::lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode))
        return path;
    // Given no buffer, realpath() allocates the result with malloc(), hence free() as the deleter.
    const std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
    return resolved ? std::string(resolved.get()) : path;
}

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

}  // namespace

ReplacingFile::~ReplacingFile()
{
    Discard();
}

ReplacingFile::ReplacingFile(ReplacingFile&& other) noexcept
    : m_fd(std::move(other.m_fd)),
      m_destination(std::move(other.m_destination)),
      m_temporary(std::exchange(other.m_temporary, {}))
{
}

ReplacingFile& ReplacingFile::operator=(ReplacingFile&& other) noexcept
{
    if (this != &other) {
        // An unfinished temporary file of our own has to go before its name is overwritten, or it
        // would stay behind in the folder.
        Discard();
        m_fd = std::move(other.m_fd);
        m_destination = std::move(other.m_destination);
        // The source must end up with an empty name, or its destructor would unlink the file taken
        // over here.
        m_temporary = std::exchange(other.m_temporary, {});
    }
    return *this;
}

void ReplacingFile::Discard()
{
    const SavedErrno saved;
    m_fd.Reset();
    if (!m_temporary.empty())
        ::unlink(m_temporary.c_str());
    m_temporary.clear();
}

int ReplacingFile::Create(const std::string& path, Replaces replaces)
{
    // The object can be used again: a file begun earlier and not committed is dropped first.
    Discard();
    m_destination = ResolvedDestination(path);
    struct stat existing {};
    // A failed stat() passes as a new destination. A folder is refused whatever `replaces` says,
    // since rename() cannot put a file over one.
    if (::stat(m_destination.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode)) {
        if (S_ISDIR(existing.st_mode))
            return EISDIR;
        if (replaces == Replaces::RegularFile)
            return EINVAL;
    }
    std::string temporary = m_destination + ".XXXXXX";
    FileDescriptor fd(::mkostemp(temporary.data(), O_CLOEXEC));
    if (!fd.IsOpen())
        return errno;
    m_fd = std::move(fd);
    m_temporary = std::move(temporary);
    return 0;
}

bool ReplacingFile::Write(std::span<const std::uint8_t> bytes)
{
    if (!m_fd.IsOpen()) {
        errno = EBADF;
        return false;
    }
    return WriteAll(m_fd.Get(), bytes);
}

bool ReplacingFile::Commit(mode_t mode)
{
    if (!m_fd.IsOpen()) {
        errno = EBADF;
        return false;
    }
    // The order matters: the mode is set first so that fsync() covers it, and the rename waits for
    // the sync so that the destination's name does not point to data that a crash could still
    // lose.
    const bool flushed = ::fchmod(m_fd.Get(), mode) == 0 && ::fsync(m_fd.Get()) == 0;
    m_fd.Reset();  // the data is on disk after fsync: what close says adds nothing
    if (!flushed || ::rename(m_temporary.c_str(), m_destination.c_str()) != 0) {
        Discard();
        return false;
    }
    // Clearing the name keeps a later Discard() from unlinking another file that has come to use
    // it.
    m_temporary.clear();
    return true;
}

mode_t ReplacementMode(const std::string& path)
{
    struct stat existing {};
    if (::stat(path.c_str(), &existing) == 0 && S_ISREG(existing.st_mode))
        return existing.st_mode & 0777;
    // A umask of 027 turns 0666 into 0640.
    return kNewFileMode & ~CurrentUmask();
}
