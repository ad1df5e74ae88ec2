/*
 * Translates between a boot command and the storage driver's pass-through record: one function
 * fills the request before the ioctl, the other two read the outcome after it, first whether the
 * call succeeded and then how many bytes fell short.
 */
#include "platform/windows/PassThroughRequest.h"

#include "platform/windows/WindowsErrors.h"

#include <cerrno>
#include <cstring>

PassThroughRequest BuildPassThroughRequest(const BootCommand& command, std::uint8_t* data)
{
    PassThroughRequest request;
    std::memset(&request, 0, sizeof request);
    SCSI_PASS_THROUGH_DIRECT& header = request.header;
    header.Length = sizeof(SCSI_PASS_THROUGH_DIRECT);
    // The storage driver of a volume addresses its own device; these are the values it was always
    // given.
    header.PathId = 0;
    header.TargetId = 1;
    header.Lun = 0;
    header.CdbLength = static_cast<UCHAR>(command.cdb.size());
    header.SenseInfoLength = kPassThroughSenseLength;
    header.DataIn = command.dataIn ? SCSI_IOCTL_DATA_IN : SCSI_IOCTL_DATA_OUT;
    header.DataTransferLength = command.transferLength;
    header.TimeOutValue = command.timeoutSeconds;
    header.DataBuffer = data;
    // The driver finds the sense bytes by this offset from the start of the request, so they must
    // stay in the same block as the header.
    header.SenseInfoOffset = offsetof(PassThroughRequest, sense);
    std::memcpy(header.Cdb, command.cdb.data(), command.cdb.size());
    return request;
}

bool IsPassThroughComplete(BOOL ioctlResult, DWORD lastError, const PassThroughRequest&)
{
    if (ioctlResult)
        return true;
    // A failed call without a code still failed.
    errno = lastError == ERROR_SUCCESS ? EIO : ErrnoFromWindowsError(lastError);
    return false;
}

std::uint32_t PassThroughResidual(const PassThroughRequest& request, std::uint32_t askedLength)
{
    // Asked for 512 with 500 moved, the result is 12. A count at or above the asked length gives
    // 0, which also keeps the unsigned subtraction below from wrapping.
    if (request.header.DataIn != SCSI_IOCTL_DATA_IN || request.header.DataTransferLength >= askedLength)
        return 0;
    return askedLength - request.header.DataTransferLength;
}
