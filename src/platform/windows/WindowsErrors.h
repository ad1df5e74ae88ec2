#pragma once

#include <cstdint>

// The errno value that stands for a Windows error code (GetLastError), so that the core reports
// Windows failures the way it reports those of other systems: EACCES for access denied (the
// volume of a drive opens read-write only for an administrator), ETIMEDOUT for a command that timed
// out, ENODEV for a device that went away, EIO for anything else.
int ErrnoFromWindowsError(std::uint32_t error);

// Sets errno from GetLastError() and returns it.
int SetErrnoFromLastError();
