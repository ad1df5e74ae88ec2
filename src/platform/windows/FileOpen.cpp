#include "platform/FileOpen.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cerrno>

int OpenRegularFileForReading(const std::string& path)
{
    // A folder does not open at all here; say so as on other systems.
    struct _stat64 named {};
    if (::_stat64(path.c_str(), &named) == 0 && (named.st_mode & _S_IFMT) == _S_IFDIR) {
        errno = EISDIR;
        return -1;
    }
    // Binary mode: in text mode the C library ends the file at its first 0x1A byte and turns every
    // 0x0D 0x0A into 0x0A, and an image would be programmed short or changed.
    const int fd = ::_open(path.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
    if (fd < 0)
        return -1;
    struct _stat64 status {};
    if (::_fstat64(fd, &status) != 0 || (status.st_mode & _S_IFMT) != _S_IFREG) {
        const int error = (status.st_mode & _S_IFMT) == _S_IFDIR ? EISDIR : EINVAL;
        ::_close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

std::int64_t OpenFileLength(int fd)
{
    struct _stat64 status {};
    if (fd < 0 || ::_fstat64(fd, &status) != 0)
        return -1;
    return static_cast<std::int64_t>(status.st_size);
}
