#pragma once

#include "platform/FileDescriptor.h"

#include <string>

// Keeps a second station off the same state file: an exclusive lock on "<state file>.lock", held
// while the object lives. The lock sits on a file of its own because the state file is replaced
// by a rename on every change, and a lock on a replaced file guards nothing. The kernel lets go of
// it when the process ends, however it ends.
class StationLock {
public:
    // Takes the lock without waiting; creates the lock file and its folders when missing.
    // 0, EWOULDBLOCK when another station holds it, or the errno of the failure.
    int Take(const std::string& statePath);
    [[nodiscard]] static std::string LockPathFor(const std::string& statePath);

private:
    FileDescriptor m_fd;
};
