/*
 * Carries boot commands over an open SCSI generic node, one blocking SG_IO ioctl per transfer, and
 * writes the outcome back into the command. The object owns the descriptor and keeps the path only
 * to describe itself.
 */
#include "platform/linux/SgIoTransport.h"

#include "platform/linux/SgIoRequest.h"

#include <fcntl.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <cerrno>

std::shared_ptr<SgIoTransport> SgIoTransport::Open(const std::string& nodePath)
{
    FileDescriptor fd(::open(nodePath.c_str(), O_RDWR | O_CLOEXEC));
    if (!fd.IsOpen())
        return nullptr;
    return std::make_shared<SgIoTransport>(std::move(fd), nodePath);
}

SgIoTransport::SgIoTransport(FileDescriptor fd, std::string nodePath)
    : m_fd(std::move(fd)), m_nodePath(std::move(nodePath))
{
}

bool SgIoTransport::Transfer(BootCommand& command)
{
    std::array<std::uint8_t, kSenseLength> sense{};
    sg_io_hdr_t header = BuildSgIoHeader(command, sense);
    const int result = ::ioctl(m_fd.Get(), SG_IO, &header);
    // Saved at once, before another call can change errno; IsRequestComplete puts it back for the
    // caller.
    const int error = errno;
    const bool complete = IsRequestComplete(result, error, header);
    command.residual = complete ? ResidualOf(header) : 0;
    command.scsiStatus = complete ? header.status : kScsiGood;
    // Kept even for an incomplete request, so that a host error stays visible; the two fields
    // above are reset then.
    command.hostStatus = result == 0 ? header.host_status : 0;
    command.senseLength =
        result == 0 ? static_cast<std::uint8_t>(std::min<std::size_t>(header.sb_len_wr, kSenseLength)) : 0;
    std::copy(sense.begin(), sense.end(), command.sense.begin());
    return complete;
}
