#pragma once

#include "boot/BootCommand.h"

#include <scsi/sg.h>

#include <array>
#include <cstdint>

inline constexpr std::size_t kSenseLength = 24;

// The SG_IO request for one command: the data moves directly between the device and the
// command's buffer; the sense bytes land in `sense` and are never read.
sg_io_hdr_t BuildSgIoHeader(BootCommand& command, std::array<std::uint8_t, kSenseLength>& sense);

// Whether a request the kernel returned counts as completed: the ioctl succeeded, the host
// adapter saw no error and the driver reports nothing but (possibly) sense data. A CHECK
// CONDITION from the device therefore still counts as completed. On false, errno tells why.
bool IsRequestComplete(int ioctlResult, int ioctlErrno, const sg_io_hdr_t& header);

// The bytes of a data-in transfer that did not arrive, as the kernel reports them (0 for data-out
// and for a value outside 0 to the transfer length).
std::uint32_t ResidualOf(const sg_io_hdr_t& header);
