/*
 * Carries a replacement through a fixed order: Create() settles the destination and opens a
 * temporary file, Write() appends to it, and Commit() flushes, closes and renames it. The system
 * calls behind these steps are in file_replacement. A non-empty m_temporary marks a file that
 * Discard() still has to remove.
 */
#include "platform/ReplacingFile.h"

#include "platform/FileReplacement.h"
#include "platform/WriteAll.h"

#include <cerrno>
#include <utility>

namespace {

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

// A moved-from string may keep its text, so m_temporary is exchanged for an empty one: otherwise
// the destructor of `other` could remove the file that now belongs here.
ReplacingFile::ReplacingFile(ReplacingFile&& other) noexcept
    : m_fd(std::move(other.m_fd)),
      m_destination(std::move(other.m_destination)),
      m_temporary(std::exchange(other.m_temporary, {}))
{
}

ReplacingFile& ReplacingFile::operator=(ReplacingFile&& other) noexcept
{
    if (this != &other) {
        Discard();
        m_fd = std::move(other.m_fd);
        m_destination = std::move(other.m_destination);
        m_temporary = std::exchange(other.m_temporary, {});
    }
    return *this;
}

void ReplacingFile::Discard()
{
    // Closing and removing may set errno; the old value is put back on return, so that the caller
    // of Commit() still learns why a rename failed.
    const SavedErrno saved;
    m_fd.Reset();
    if (!m_temporary.empty())
        file_replacement::Remove(m_temporary);
    m_temporary.clear();
}

int ReplacingFile::Create(const std::string& path, Replaces replaces)
{
    using file_replacement::Kind;
    Discard();
    m_destination = file_replacement::FollowLink(path);
    const Kind existing = file_replacement::KindOf(m_destination);
    if (existing == Kind::Folder)
        return EISDIR;
    if (existing == Kind::Other && replaces == Replaces::RegularFile)
        return EINVAL;
    // The members take over only once the temporary file exists: after a failed Create(), Write()
    // and Commit() find no open descriptor and give EBADF.
    std::string temporary;
    FileDescriptor fd(file_replacement::CreateTemporary(m_destination, temporary));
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
    const bool flushed = file_replacement::Flush(m_fd.Get(), mode);
    m_fd.Reset();  // the data is on disk once flushed: what close says adds nothing
    if (!flushed || !file_replacement::RenameOver(m_temporary, m_destination)) {
        Discard();
        return false;
    }
    // The temporary name no longer exists after the rename, so there is nothing left for Discard()
    // to remove.
    m_temporary.clear();
    return true;
}
