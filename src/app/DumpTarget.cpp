/*
 * Tests the path, then its folder, then the folder's permissions, and returns the first error met.
 */
#include "DumpTarget.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

int CheckDumpTarget(const std::string& path)
{
    if (path.empty())
        return ENOENT;
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    struct stat status {};
    if (::stat(folder.c_str(), &status) != 0)
        return errno;
    if (!S_ISDIR(status.st_mode))
        return ENOTDIR;
    // Without a slash, npos + 1 wraps to 0, which no non-empty path matches.
    if (slash + 1 == path.size())
        return EISDIR;
    return ::access(folder.c_str(), W_OK | X_OK) == 0 ? 0 : errno;
}
