/*
 * Checks how a boot command becomes an SG_IO header and how the finished header is read back. One
 * header is built per command and compared field by field; completion is then judged from the
 * ioctl result, its errno and the status fields, and the residual is taken from the header's
 * resid. No device is opened: the tests fill in by hand what the kernel would return.
 */
#include "boot/daverivur.h"
#include "platform/linux/SgIoRequest.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace {

TEST(SgIoHeader, MapsDirectionLengthBufferAndTimeout)
{
    std::uint8_t data[16384] = {};
    std::array<std::uint8_t, kSenseLength> sense{};

    // The command counts its timeout in seconds and the header in milliseconds, so a write's 30
    // becomes 30000.
    BootCommand write = MakeWrite(0x4000, data);
    sg_io_hdr_t header = BuildSgIoHeader(write, sense);
    EXPECT_EQ(header.interface_id, 'S');
    EXPECT_EQ(header.cmd_len, 10);
    EXPECT_EQ(header.cmdp, write.cdb.data());
    EXPECT_EQ(header.dxfer_direction, SG_DXFER_TO_DEV);
    EXPECT_EQ(header.dxfer_len, 16384u);
    EXPECT_EQ(header.dxferp, data);
    EXPECT_EQ(header.timeout, 30000u);
    EXPECT_EQ(header.mx_sb_len, 24);
    EXPECT_EQ(header.sbp, sense.data());

    // The length comes from the command, not the buffer: the probe asks for 8 bytes though data
    // holds 16384.
    BootCommand probe = MakeProbe(data);
    header = BuildSgIoHeader(probe, sense);
    EXPECT_EQ(header.dxfer_direction, SG_DXFER_FROM_DEV);
    EXPECT_EQ(header.dxfer_len, 8u);
    EXPECT_EQ(header.timeout, 1000u);
}

struct CompletionCase {
    const char* name;
    int ioctlResult;
    int ioctlErrno;
    unsigned char status;
    unsigned short host;
    unsigned short driver;
    bool complete;
    int error;
};

class Completion : public testing::TestWithParam<CompletionCase> {};

// A CHECK CONDITION with driver status 0x08 (sense data present) still counts as complete, because
// the device did answer; host and driver failures do not.
TEST_P(Completion, JudgesTheRequestNotTheDevicesAnswer)
{
    const CompletionCase& c = GetParam();
    sg_io_hdr_t header{};
    header.status = c.status;
    header.masked_status = static_cast<unsigned char>(c.status >> 1);
    header.host_status = c.host;
    header.driver_status = c.driver;
    if (c.status || c.host || c.driver)
        header.info = SG_INFO_CHECK;
    // Cleared so that an expected error can come only from the call, which must set errno from the
    // ioctlErrno argument or the status fields.
    errno = 0;
    EXPECT_EQ(IsRequestComplete(c.ioctlResult, c.ioctlErrno, header), c.complete);
    if (!c.complete) {
        EXPECT_EQ(errno, c.error);
    }
}

INSTANTIATE_TEST_SUITE_P(SgIo, Completion,
                         testing::Values(CompletionCase{"Good", 0, 0, 0, 0, 0, true, 0},
                                         CompletionCase{"CheckConditionWithSense", 0, 0, 0x02, 0, 0x08, true, 0},
                                         CompletionCase{"HostNoConnect", 0, 0, 0, 0x01, 0, false, EIO},
                                         CompletionCase{"HostTimeout", 0, 0, 0, 0x03, 0, false, ETIMEDOUT},
                                         CompletionCase{"DriverTimeout", 0, 0, 0, 0, 0x06, false, ETIMEDOUT},
                                         CompletionCase{"DriverError", 0, 0, 0, 0, 0x04, false, EIO},
                                         CompletionCase{"BadHandle", -1, EBADF, 0, 0, 0, false, EBADF},
                                         CompletionCase{"DeviceGone", -1, ENODEV, 0, 0, 0, false, ENODEV}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SgIoResidual, CountsOnlyMissingBytesOfADataInTransfer)
{
    std::uint8_t data[64] = {};
    std::array<std::uint8_t, kSenseLength> sense{};
    BootCommand read = MakeRead(64, data);
    sg_io_hdr_t header = BuildSgIoHeader(read, sense);
    // The residual is held between 0 and the transfer length: -3 gives 0, and 500 gives 64.
    for (const auto& [resid, expected] : {std::pair{0, 0u}, {10, 10u}, {64, 64u}, {-3, 0u}, {500, 64u}}) {
        header.resid = resid;
        EXPECT_EQ(ResidualOf(header), expected) << resid;
    }
    BootCommand write = MakeWrite(64, data);
    header = BuildSgIoHeader(write, sense);
    header.resid = 10;
    EXPECT_EQ(ResidualOf(header), 0u) << "a write has no reply to miss";
}

}  // namespace
