#pragma once

#include "boot/BootCommand.h"
#include "boot/BootTransport.h"

// Sends one command on the device and blocks until it completed or timed out. Returns true when
// the request completed; a rejected command (CHECK CONDITION) still counts as completed. On an
// empty handle it fails with errno EBADF and leaves the buffer alone. errno is cleared before the
// command goes out, so after a success it holds 0.
bool SendBootCommand(const DeviceHandle& device, BootCommand& command);
