/*
 * Takes an exclusive lock, without waiting, on a file beside the state file, and keeps the
 * descriptor once the lock is held.
 */
#include "station/StationLock.h"

#include "platform/linux/UserFolders.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>

std::string StationLock::LockPathFor(const std::string& statePath)
{
    return statePath + ".lock";
}

int StationLock::Take(const std::string& statePath)
{
    const std::string path = LockPathFor(statePath);
    // A bare file name, or one directly under "/", needs no folder made.
    if (const std::size_t slash = path.rfind('/');
        slash != std::string::npos && slash > 0 && !MakeFolders(path.substr(0, slash)))
        return errno;
    FileDescriptor fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    if (!fd.IsOpen())
        return errno;
    if (::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0)
        return errno == EWOULDBLOCK ? EWOULDBLOCK : errno;
    // Closing the descriptor would drop the lock, so it moves into the object.
    m_fd = std::move(fd);
    return 0;
}
