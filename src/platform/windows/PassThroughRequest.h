#pragma once

#include "boot/BootCommand.h"

#include <windows.h>
#include <winioctl.h>
#include <ntddscsi.h>

#include <cstddef>
#include <cstdint>

inline constexpr std::size_t kPassThroughSenseLength = 24;

// The SCSI pass-through request for one command on a volume handle: the record the storage driver
// reads, and the sense bytes right after it (they land there and are never read). The data does not
// pass through this block: the driver moves it directly between the device and the data buffer.
struct PassThroughRequest {
    SCSI_PASS_THROUGH_DIRECT header;
    UCHAR sense[kPassThroughSenseLength];
};

// Fills the request for the command with `data` as its data buffer (the command's own buffer, or
// an aligned copy of it when the adapter wants another alignment). Everything else is zero.
PassThroughRequest BuildPassThroughRequest(const BootCommand& command, std::uint8_t* data);

// Whether a request DeviceIoControl returned counts as completed: the call succeeded. The SCSI
// status (a CHECK CONDITION, say) is the device's answer, not a failed request; a time-out fails the
// call. On false, errno tells why (from `lastError`).
bool IsPassThroughComplete(BOOL ioctlResult, DWORD lastError, const PassThroughRequest& request);

// The bytes of a data-in transfer that did not arrive: the driver leaves the count that moved in
// DataTransferLength (0 for data-out, and at most the length asked for).
std::uint32_t PassThroughResidual(const PassThroughRequest& request, std::uint32_t askedLength);
