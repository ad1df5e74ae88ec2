#include "tests/support_umockdev/PrivateUdevDatabase.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr const char* kMarker = "OVOV_PRIVATE_UDEV_DATABASE";
constexpr const char* kDataFolder = "/run/udev/data";
constexpr const char* kControlSocket = "/run/udev/control";

bool WriteText(const char* path, const std::string& text)
{
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    return written;
}

// A normal user may have a mount namespace only inside a user namespace of its own; it stays
// itself there (same user id), only with the right to mount.
bool UnshareMounts()
{
    if (::geteuid() == 0)
        return ::unshare(CLONE_NEWNS) == 0;
    const std::string uid = std::to_string(::geteuid());
    const std::string gid = std::to_string(::getegid());
    // The group must be mapped too, or what the namespace creates has no owner it can name.
    return ::unshare(CLONE_NEWUSER | CLONE_NEWNS) == 0 && WriteText("/proc/self/uid_map", uid + " " + uid + " 1\n") &&
           WriteText("/proc/self/setgroups", "deny") && WriteText("/proc/self/gid_map", gid + " " + gid + " 1\n");
}

}  // namespace

bool EnterPrivateUdevDatabase()
{
    if (std::getenv(kMarker))
        return true;
    if (!UnshareMounts()) {
        std::perror("a mount namespace for the mocked udev database");
        return false;
    }
    // Nothing mounted here may reach the machine's own mount table.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("ovov-test-run", "/run", "tmpfs", MS_NOSUID | MS_NODEV, "mode=0755") != 0 ||
        ::mkdir("/run/udev", 0755) != 0 || ::mkdir(kDataFolder, 0755) != 0 || !SetUdevDaemonRunning(true)) {
        std::perror("a private /run for the mocked udev database");
        return false;
    }
    ::setenv(kMarker, "1", 1);
    return true;
}

bool SetUdevDaemonRunning(bool running)
{
    // libudev tells a running daemon by its control socket being there; any file will do.
    if (!running)
        return ::unlink(kControlSocket) == 0 || errno == ENOENT;
    const int fd = ::open(kControlSocket, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

std::string UdevRecordPath(const std::string& deviceId)
{
    if (!std::getenv(kMarker))
        return {};
    return std::string(kDataFolder) + "/" + deviceId;
}
