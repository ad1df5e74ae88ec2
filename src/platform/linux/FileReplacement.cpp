/*
 * Does the single steps of a replacement with POSIX calls, each reporting failure through its
 * result and keeping no state between calls. ReplacementMode() stands apart from them: it works
 * out the permission bits that a caller can hand to the commit.
 */
#include "platform/FileReplacement.h"

#include "platform/ReplacingFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <memory>

namespace {

constexpr mode_t kNewFileMode = 0666;
constexpr mode_t kDefaultUmask = 022;

// The umask without changing it (umask() would, for every thread): the kernel tells it here.
mode_t CurrentUmask()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        // The line looks like "Umask:\t0022": strtoul() starts after the six characters, skips the
        // tab and reads base 8, giving 022.
        if (line.rfind("Umask:", 0) == 0)
            return static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8));
    }
    return kDefaultUmask;
}

}  // namespace

namespace file_replacement {

Kind KindOf(const std::string& path)
{
    struct stat existing {};
    // Whatever makes stat() fail counts as missing, a link without a target included.
    if (::stat(path.c_str(), &existing) != 0)
        return Kind::Missing;
    if (S_ISREG(existing.st_mode))
        return Kind::Regular;
    return S_ISDIR(existing.st_mode) ? Kind::Folder : Kind::Other;
}

std::string FollowLink(const std::string& path)
{
    struct stat link {};
    if (::lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode))
        return path;
    const std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
    // realpath() fails when the link's target does not exist; the path itself is then used, and
    // the rename replaces the link.
    return resolved ? std::string(resolved.get()) : path;
}

int CreateTemporary(const std::string& destination, std::string& temporary)
{
    // mkostemp() overwrites the six X in this copy with the name it chose. Staying in the
    // destination's folder keeps the later rename within one file system.
    std::string name = destination + ".XXXXXX";
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd >= 0)
        temporary = std::move(name);
    return fd;
}

bool Flush(int fd, mode_t mode)
{
    // The temporary file starts with mode 0600; the wanted mode is set before fsync() so that the
    // sync covers it too.
    return ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0;
}

bool RenameOver(const std::string& from, const std::string& to)
{
    return ::rename(from.c_str(), to.c_str()) == 0;
}

void Remove(const std::string& path)
{
    ::unlink(path.c_str());
}

}  // namespace file_replacement

mode_t ReplacementMode(const std::string& path)
{
    struct stat existing {};
    if (::stat(path.c_str(), &existing) == 0 && S_ISREG(existing.st_mode))
        return existing.st_mode & 0777;
    return kNewFileMode & ~CurrentUmask();
}
