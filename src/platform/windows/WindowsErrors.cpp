/*
 * Translates Windows error codes into errno values, either for a given code or for the calling
 * thread's last error.
 */
#include "platform/windows/WindowsErrors.h"

#include <windows.h>

#include <cerrno>

int ErrnoFromWindowsError(std::uint32_t error)
{
    switch (error) {
    case ERROR_SUCCESS: return 0;
    case ERROR_ACCESS_DENIED:
    case ERROR_PRIVILEGE_NOT_HELD:
    case ERROR_WRITE_PROTECT: return EACCES;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH: return ENOENT;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_BUSY: return EBUSY;
    case ERROR_INVALID_HANDLE: return EBADF;
    case ERROR_INVALID_PARAMETER:
    case ERROR_INVALID_FUNCTION:
    case ERROR_INVALID_NAME: return EINVAL;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return ENOMEM;
    case ERROR_SEM_TIMEOUT:
    case ERROR_TIMEOUT:
    // WAIT_TIMEOUT is also what a wait function returns, so such a result can be passed in like an
    // error code.
    case WAIT_TIMEOUT: return ETIMEDOUT;
    case ERROR_NOT_READY:
    case ERROR_DEVICE_NOT_CONNECTED:
    case ERROR_DEV_NOT_EXIST:
    case ERROR_DEVICE_REMOVED: return ENODEV;
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS: return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return ENOSPC;
    case ERROR_NOT_SUPPORTED: return ENOTSUP;
    // A code without a case becomes EIO, not 0, so a failure is not taken for success.
    default: return EIO;
    }
}

int SetErrnoFromLastError()
{
    // Must run before another system call can replace the last error.
    errno = ErrnoFromWindowsError(::GetLastError());
    return errno;
}
