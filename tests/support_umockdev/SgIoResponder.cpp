/*
 * Answers SG_IO on a mocked node: the client's header, command, data and sense buffers are fetched
 * through umockdev, turned into a BootCommand for the simulated transmitter, and the reply is
 * written back into the header. Other ioctls are declined by returning false; an SG_IO request is
 * completed exactly once before true is returned. A failed transfer reaches the client as -1 with
 * an errno, whereas a check condition is a successful ioctl whose header carries the status and
 * sense.
 */
#include "tests/support_umockdev/SgIoResponder.h"

#include <scsi/sg.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>

namespace {

constexpr unsigned char kCheckCondition = 0x02;
constexpr unsigned char kDriverSense = 0x08;
constexpr int kSenseLength = 18;

struct DataUnref {
    void operator()(UMockdevIoctlData* data) const { g_object_unref(data); }
};
using DataPtr = std::unique_ptr<UMockdevIoctlData, DataUnref>;

// The client's memory that a field of the header points to, copied here and back by umockdev.
DataPtr Resolve(UMockdevIoctlData* header, std::size_t offset, std::size_t length)
{
    // The error's details are dropped; callers only test the result for null.
    GError* error = nullptr;
    DataPtr data(umockdev_ioctl_data_resolve(header, offset, length, &error));
    if (error)
        g_error_free(error);
    return data;
}

void FillSense(sg_io_hdr_t& header, UMockdevIoctlData* sense)
{
    header.status = kCheckCondition;
    // The sg driver's masked status is the SCSI status shifted right by one, so 0x02 becomes 0x01.
    header.masked_status = kCheckCondition >> 1;
    header.driver_status = kDriverSense;
    // With no sense buffer, or one under 18 bytes, the status alone reports the failure and
    // sb_len_wr keeps the 0 set by Answer.
    if (sense && sense->data_len >= kSenseLength) {
        std::memset(sense->data, 0, kSenseLength);
        sense->data[0] = 0x70;  // current error, fixed format
        sense->data[2] = 0x05;  // ILLEGAL REQUEST
        // Additional sense length: the bytes that follow byte 7, so 18 - 8 = 10.
        sense->data[7] = 10;
        sense->data[12] = 0x20;  // INVALID COMMAND OPERATION CODE
        header.sb_len_wr = kSenseLength;
    }
}

}  // namespace

SgIoResponder::SgIoResponder(std::shared_ptr<SimulatedTransmitter> target)
    : m_target(std::move(target)), m_generation(m_target->Generation()), m_handler(umockdev_ioctl_base_new())
{
    g_signal_connect(m_handler, "handle-ioctl", G_CALLBACK(&SgIoResponder::OnIoctl), this);
}

SgIoResponder::~SgIoResponder()
{
    // The signal holds a bare pointer to this object, so it must be disconnected in case the
    // handler outlives it.
    g_signal_handlers_disconnect_by_data(m_handler, this);
    g_object_unref(m_handler);
}

gboolean SgIoResponder::OnIoctl(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer self)
{
    return static_cast<SgIoResponder*>(self)->Answer(client) ? TRUE : FALSE;
}

bool SgIoResponder::Answer(UMockdevIoctlClient* client)
{
    if (umockdev_ioctl_client_get_request(client) != SG_IO)
        return false;  // the caller gets ENOTTY
    const DataPtr headerData = Resolve(umockdev_ioctl_client_get_arg(client), 0, sizeof(sg_io_hdr_t));
    if (!headerData) {
        umockdev_ioctl_client_complete(client, -1, EFAULT);
        return true;
    }
    auto& header = *reinterpret_cast<sg_io_hdr_t*>(headerData->data);
    // 'S' is the interface id that sg requires; only 10-byte commands are accepted.
    if (header.interface_id != 'S' || header.cmd_len != 10 || !header.cmdp) {
        umockdev_ioctl_client_complete(client, -1, EINVAL);
        return true;
    }
    const DataPtr cdb = Resolve(headerData.get(), offsetof(sg_io_hdr_t, cmdp), header.cmd_len);
    DataPtr buffer;
    if (header.dxfer_len > 0 && header.dxferp)
        buffer = Resolve(headerData.get(), offsetof(sg_io_hdr_t, dxferp), header.dxfer_len);
    DataPtr sense;
    if (header.mx_sb_len > 0 && header.sbp)
        sense = Resolve(headerData.get(), offsetof(sg_io_hdr_t, sbp), header.mx_sb_len);
    // Data is required only when a length was given. A sense buffer that cannot be fetched is
    // tolerated, as FillSense accepts null.
    if (!cdb || (header.dxfer_len > 0 && !buffer)) {
        umockdev_ioctl_client_complete(client, -1, EFAULT);
        return true;
    }

    BootCommand command;
    std::copy_n(cdb->data, command.cdb.size(), command.cdb.begin());
    command.dataIn = header.dxfer_direction == SG_DXFER_FROM_DEV;
    command.transferLength = header.dxfer_len;
    // sg counts in milliseconds and the division rounds down, so 2500 becomes 2.
    command.timeoutSeconds = header.timeout / 1000;
    command.buffer = buffer ? buffer->data : nullptr;

    const SimReply reply = m_target->Handle(m_generation, command);
    if (!reply.completed) {
        umockdev_ioctl_client_complete(client, -1, reply.error);
        return true;
    }
    header.status = header.masked_status = header.host_status = header.driver_status = 0;
    header.sb_len_wr = 0;
    header.resid = static_cast<int>(reply.residual);
    header.duration = 1;
    if (reply.checkCondition)
        FillSense(header, sense.get());
    umockdev_ioctl_client_complete(client, 0, 0);
    return true;
}
