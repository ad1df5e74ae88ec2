/*
 * Answers from metadata alone, without reading content: ExamineImageFile() asks the opened
 * descriptor, CheckDumpTarget() looks at the folder part of the path.
 */
#include "platform/ImageFile.h"

#include "platform/FileDescriptor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

ImageFileFacts ExamineImageFile(const std::string& path)
{
    ImageFileFacts facts;
    const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    struct stat status {};
    if (!file.IsOpen() || ::fstat(file.Get(), &status) != 0) {
        facts.error = errno;
        return facts;
    }
    if (S_ISDIR(status.st_mode)) {
        facts.error = EISDIR;
        return facts;
    }
    facts.length = static_cast<std::int64_t>(status.st_size);
    facts.modified = status.st_mtime;
    return facts;
}

int CheckDumpTarget(const std::string& path)
{
    if (path.empty())
        return ENOENT;
    const std::size_t slash = path.rfind('/');
    // "dump.bin" gives ".", "/dump.bin" gives "/" and "out/dump.bin" gives "out".
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    struct stat status {};
    if (::stat(folder.c_str(), &status) != 0)
        return errno;
    if (!S_ISDIR(status.st_mode))
        return ENOTDIR;
    // Without a slash, npos + 1 wraps to 0, which never equals the size of a path already known
    // not to be empty.
    if (slash + 1 == path.size())
        return EISDIR;
    // Creating an entry in a folder takes both write and search permission on it.
    return ::access(folder.c_str(), W_OK | X_OK) == 0 ? 0 : errno;
}
