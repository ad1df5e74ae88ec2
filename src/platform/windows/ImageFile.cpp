#include "platform/ImageFile.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cerrno>

ImageFileFacts ExamineImageFile(const std::string& path)
{
    ImageFileFacts facts;
    struct _stat64 named {};
    if (::_stat64(path.c_str(), &named) != 0) {
        facts.error = errno;
        return facts;
    }
    // A folder does not open at all here; say so as on other systems.
    if ((named.st_mode & _S_IFMT) == _S_IFDIR) {
        facts.error = EISDIR;
        return facts;
    }
    // Opened only to learn that it may be read; shared, so that nobody else is locked out.
    const int fd = ::_open(path.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
    if (fd < 0) {
        facts.error = errno;
        return facts;
    }
    ::_close(fd);
    facts.length = static_cast<std::int64_t>(named.st_size);
    facts.modified = static_cast<std::time_t>(named.st_mtime);
    return facts;
}

int CheckDumpTarget(const std::string& path)
{
    if (path.empty())
        return ENOENT;
    const std::size_t separator = path.find_last_of("/\\");
    std::string folder = separator == std::string::npos ? "." : path.substr(0, separator);
    // "E:" alone is the drive's current folder; "E:\" its root.
    if (folder.empty() || (folder.size() == 2 && folder[1] == ':'))
        folder += '\\';
    struct _stat64 status {};
    if (::_stat64(folder.c_str(), &status) != 0)
        return errno;
    if ((status.st_mode & _S_IFMT) != _S_IFDIR)
        return ENOTDIR;
    if (separator + 1 == path.size())
        return EISDIR;
    // Windows' access rights to a folder are not what _access reports: the dump itself will tell.
    return 0;
}
