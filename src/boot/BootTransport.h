#pragma once

#include "boot/BootCommand.h"

#include <memory>
#include <string>

// Whatever carries a BootCommand to one device: the SCSI generic node of a real target, or the
// simulated transmitter. Implementations report failure through errno, like a system call would,
// so that the result line can name the reason.
class BootTransport {
public:
    virtual ~BootTransport() = default;

    // true when the request completed, whatever the SCSI status the device answered with.
    virtual bool Transfer(BootCommand& command) = 0;
    // A short name of what is behind the handle (node path), for trace lines.
    [[nodiscard]] virtual std::string Describe() const = 0;
    // Identifies the handle in trace lines ("Handle=0x%x"): the file descriptor on Linux.
    [[nodiscard]] virtual int NativeHandle() const = 0;
};

// An open device. Empty means "no device": every command on it fails. Shared, so that an operation
// keeps its handle alive while the detection replaces the session's entry; the node is closed when
// the last holder lets go.
using DeviceHandle = std::shared_ptr<BootTransport>;
