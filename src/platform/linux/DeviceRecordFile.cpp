#include "platform/DeviceRecordFile.h"

#include "platform/FileDescriptor.h"
#include "platform/ReplacingFile.h"
#include "platform/linux/UserFolders.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace {

constexpr const char* kRecordFolder = "Ferrocopy";
constexpr const char* kRecordFile = "device.ini";

// Reads up to limit bytes; false on a read error.
bool ReadUpTo(int fd, std::size_t limit, std::string& content)
{
    content.assign(limit, '\0');
    std::size_t done = 0;
    while (done < limit) {
        const ssize_t got = ::read(fd, content.data() + done, limit - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    content.resize(done);
    return true;
}

// Whether the file at path is a regular file holding exactly text. Opened without blocking, so a
// FIFO put there cannot hang detection; whatever cannot be read counts as different.
bool HoldsExactly(const std::string& path, const std::string& text)
{
    const int savedErrno = errno;
    const FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    struct stat status {};
    std::string content;
    const bool same = fd.IsOpen() && ::fstat(fd.Get(), &status) == 0 && S_ISREG(status.st_mode) &&
                      ReadUpTo(fd.Get(), text.size() + 1, content) && content == text;
    errno = savedErrno;
    return same;
}

}  // namespace

std::string DefaultDeviceRecordPath()
{
    const std::string config = XdgFolder("XDG_CONFIG_HOME", ".config");
    return config.empty() ? std::string() : config + "/" + kRecordFolder + "/" + kRecordFile;
}

bool WriteDeviceRecord(const std::string& path, std::string_view vid, std::string_view pid)
{
    const std::size_t slash = path.rfind('/');
    if (path.empty() || slash == std::string::npos || slash + 1 == path.size()) {
        errno = EINVAL;
        return false;
    }
    const std::string text = "vid=" + std::string(vid) + "\npid=" + std::string(pid) + "\n";
    // Detection asks for the record before every attempt: only a missing or different one is
    // written, so that waiting for a transmitter does not sync and rename a file again and again.
    if (HoldsExactly(path, text))
        return true;
    if (slash > 0 && !MakeFolders(path.substr(0, slash)))
        return false;

    ReplacingFile file;
    if (const int error = file.Create(path, ReplacingFile::Replaces::Anything); error != 0) {
        errno = error;
        return false;
    }
    return file.Write({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}) && file.Commit(0644);
}
