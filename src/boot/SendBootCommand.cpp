#include "SendBootCommand.h"

#include <cerrno>

bool SendBootCommand(const DeviceHandle& device, BootCommand& command)
{
    if (!device) {
        errno = EBADF;
        return false;
    }
    return device->Transfer(command);
}
