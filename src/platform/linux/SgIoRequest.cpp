/*
 * Turns one boot command into the kernel's SG_IO header and judges that same header once the ioctl
 * has filled in its status fields. The header holds bare pointers to the command's CDB and buffer
 * and to the sense array, so all three must stay in place until the ioctl returns.
 * IsRequestComplete comes before ResidualOf, because the residual of a failed request says nothing
 * useful.
 */
#include "platform/linux/SgIoRequest.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {
// Driver byte of the status triple (include/scsi/scsi.h: DRIVER_SENSE, DRIVER_TIMEOUT).
constexpr unsigned kDriverSense = 0x08;
constexpr unsigned kDriverTimeout = 0x06;
constexpr unsigned kDriverStatusMask = 0x0F;
// Host byte DID_TIME_OUT.
constexpr unsigned kHostTimeout = 0x03;
}  // namespace

sg_io_hdr_t BuildSgIoHeader(BootCommand& command, std::array<std::uint8_t, kSenseLength>& sense)
{
    sg_io_hdr_t header;
    std::memset(&header, 0, sizeof header);
    header.interface_id = 'S';
    header.cmd_len = static_cast<unsigned char>(command.cdb.size());
    header.cmdp = command.cdb.data();
    header.dxfer_direction = command.dataIn ? SG_DXFER_FROM_DEV : SG_DXFER_TO_DEV;
    header.dxfer_len = command.transferLength;
    header.dxferp = command.buffer;
    header.mx_sb_len = static_cast<unsigned char>(sense.size());
    header.sbp = sense.data();
    // The kernel counts in milliseconds: 5 seconds become 5000.
    header.timeout = command.timeoutSeconds * 1000;
    return header;
}

bool IsRequestComplete(int ioctlResult, int ioctlErrno, const sg_io_hdr_t& header)
{
    if (ioctlResult != 0) {
        errno = ioctlErrno;
        return false;
    }
    // Only the low four bits hold the driver code: 0x28 masks to 0x08, plain sense data.
    const unsigned driver = header.driver_status & kDriverStatusMask;
    // Timeouts are tested first; the broader check below would turn them into EIO.
    if (header.host_status == kHostTimeout || driver == kDriverTimeout) {
        errno = ETIMEDOUT;
        return false;
    }
    // The SCSI status (a CHECK CONDITION, say) is the device's answer, not a failed request.
    if (header.host_status != 0 || (driver != 0 && driver != kDriverSense)) {
        errno = EIO;
        return false;
    }
    return true;
}

std::uint32_t ResidualOf(const sg_io_hdr_t& header)
{
    // resid is signed: without this test, -1 would cast to 4294967295 and leave the min as the
    // whole transfer length.
    if (header.dxfer_direction != SG_DXFER_FROM_DEV || header.resid <= 0)
        return 0;
    return std::min(static_cast<std::uint32_t>(header.resid), header.dxfer_len);
}
