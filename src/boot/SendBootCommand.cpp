#include "boot/SendBootCommand.h"

#include <cerrno>

bool SendBootCommand(const DeviceHandle& device, BootCommand& command)
{
    if (!device) {
        errno = EBADF;
        return false;
    }
    // The result line shows errno after the command: a code left over from an earlier, unrelated
    // call must not show up there after a success.
    errno = 0;
    return device->Transfer(command);
}
