/*
 * Checks how a boot command is turned into a SCSI pass-through request, how the outcome of the
 * ioctl becomes a verdict plus an errno value, how many bytes a read fell short, and which
 * spellings of a drive are taken. The first four tests work on structs in memory and send nothing:
 * they build a request from a command and a buffer, then overwrite header fields to play the part
 * of the driver's answer. The last two go through PassThroughTransport::Open, and the final one
 * needs the drive Q: to exist.
 */
#include "boot/daverivur.h"
#include "platform/windows/PassThroughRequest.h"
#include "platform/windows/PassThroughTransport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

namespace {

TEST(PassThroughHeader, MapsEveryFieldOfTheCommand)
{
    std::uint8_t data[16384] = {};
    // The length passed here has to come back as DataTransferLength: 0x4000 is 16384, the size of
    // the array.
    BootCommand write = MakeWrite(0x4000, data);
    PassThroughRequest request = BuildPassThroughRequest(write, data);
    const SCSI_PASS_THROUGH_DIRECT& header = request.header;
    EXPECT_EQ(header.Length, sizeof(SCSI_PASS_THROUGH_DIRECT));
    EXPECT_EQ(header.ScsiStatus, 0);
    EXPECT_EQ(header.PathId, 0);
    EXPECT_EQ(header.TargetId, 1);
    EXPECT_EQ(header.Lun, 0);
    EXPECT_EQ(header.CdbLength, 10);
    EXPECT_EQ(header.SenseInfoLength, 24);
    EXPECT_EQ(header.DataIn, SCSI_IOCTL_DATA_OUT);
    EXPECT_EQ(header.DataTransferLength, 16384u);
    EXPECT_EQ(header.TimeOutValue, 30u);
    EXPECT_EQ(header.DataBuffer, data);
    // Windows counts this offset from the start of the SCSI_PASS_THROUGH_DIRECT record, so
    // comparing it with an offset in the whole request holds only while the header is the first
    // member.
    EXPECT_EQ(header.SenseInfoOffset, offsetof(PassThroughRequest, sense));
    EXPECT_GE(header.SenseInfoOffset, sizeof(SCSI_PASS_THROUGH_DIRECT)) << "the sense bytes follow the record";
    EXPECT_EQ(std::memcmp(header.Cdb, write.cdb.data(), 10), 0);
    // The Cdb array has 16 bytes and this command fills 10, so the six left over must be zero and
    // not whatever was in memory before.
    for (int i = 10; i < 16; ++i)
        EXPECT_EQ(header.Cdb[i], 0) << i;
    for (const UCHAR byte : request.sense)
        EXPECT_EQ(byte, 0);

    std::uint8_t reply[8] = {};
    BootCommand probe = MakeProbe(reply);
    // Assigning over the write request shows the direction, length and timeout come from the
    // command: data in instead of out, 8 bytes instead of 16384, 1 second instead of 30.
    request = BuildPassThroughRequest(probe, reply);
    EXPECT_EQ(request.header.DataIn, SCSI_IOCTL_DATA_IN);
    EXPECT_EQ(request.header.DataTransferLength, 8u);
    EXPECT_EQ(request.header.TimeOutValue, 1u);
    EXPECT_EQ(request.header.DataBuffer, reply);
    EXPECT_EQ(request.header.Cdb[0], 0x06);
    EXPECT_EQ(request.header.Cdb[1], 0x51);
    EXPECT_EQ(request.header.Cdb[2], 0x01);
}

TEST(PassThroughHeader, DataGoesThroughTheBufferGiven)
{
    std::uint8_t reply[8] = {};
    std::uint8_t aligned[8] = {};
    BootCommand probe = MakeProbe(reply);
    // The command was made with one buffer and the request is given another; the header has to
    // point to the second, so a caller can transfer through a buffer that is not the command's
    // own.
    EXPECT_EQ(BuildPassThroughRequest(probe, aligned).header.DataBuffer, aligned);
}

// One row holds what the ioctl call returned, the last error, the SCSI status byte, and the
// verdict and errno expected from them. An error of 0 means errno stays as the test set it.
struct CompletionCase {
    const char* name;
    BOOL ioctlResult;
    DWORD lastError;
    UCHAR scsiStatus;
    bool complete;
    int error;
};

class PassThroughCompletion : public testing::TestWithParam<CompletionCase> {};

TEST_P(PassThroughCompletion, JudgesTheRequestNotTheDevicesAnswer)
{
    const CompletionCase& c = GetParam();
    std::uint8_t reply[8] = {};
    BootCommand probe = MakeProbe(reply);
    PassThroughRequest request = BuildPassThroughRequest(probe, reply);
    request.header.ScsiStatus = c.scsiStatus;
    // Cleared first, so that the rows with error 0 prove a completed request leaves errno alone.
    errno = 0;
    EXPECT_EQ(IsPassThroughComplete(c.ioctlResult, c.lastError, request), c.complete);
    EXPECT_EQ(errno, c.error);
}

// CheckCondition counts as complete because the device did answer; its status is left for the
// caller to judge. FailedWithoutACode pins that a failed call with ERROR_SUCCESS still yields EIO,
// so a failure cannot end with errno 0. The row names become test names, for which gtest takes
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Windows, PassThroughCompletion,
    testing::Values(CompletionCase{"Good", TRUE, ERROR_SUCCESS, 0x00, true, 0},
                    CompletionCase{"CheckCondition", TRUE, ERROR_SUCCESS, 0x02, true, 0},
                    CompletionCase{"TimedOut", FALSE, ERROR_SEM_TIMEOUT, 0x00, false, ETIMEDOUT},
                    CompletionCase{"DeviceGone", FALSE, ERROR_DEVICE_NOT_CONNECTED, 0x00, false, ENODEV},
                    CompletionCase{"BadHandle", FALSE, ERROR_INVALID_HANDLE, 0x00, false, EBADF},
                    CompletionCase{"AccessDenied", FALSE, ERROR_ACCESS_DENIED, 0x00, false, EACCES},
                    CompletionCase{"FailedWithoutACode", FALSE, ERROR_SUCCESS, 0x00, false, EIO},
                    CompletionCase{"OtherFailure", FALSE, ERROR_IO_DEVICE, 0x00, false, EIO}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PassThroughResidual, CountsOnlyMissingBytesOfADataInTransfer)
{
    std::uint8_t data[64] = {};
    BootCommand read = MakeRead(64, data);
    PassThroughRequest request = BuildPassThroughRequest(read, data);
    // The header's length is overwritten with the bytes moved. Of 64 asked for, 54 moved leaves
    // 10; 100 moved must give 0, where a plain unsigned subtraction would wrap to a huge number.
    for (const auto& [moved, expected] : {std::pair{64u, 0u}, {54u, 10u}, {0u, 64u}, {100u, 0u}}) {
        request.header.DataTransferLength = moved;
        EXPECT_EQ(PassThroughResidual(request, 64), expected) << moved;
    }
    BootCommand write = MakeWrite(64, data);
    request = BuildPassThroughRequest(write, data);
    request.header.DataTransferLength = 54;
    EXPECT_EQ(PassThroughResidual(request, 64), 0u) << "a write has no reply to miss";
}

TEST(PassThroughTransport, TakesADriveAsTheUserNamesIt)
{
    // Accepted spellings all come out as an upper-case letter and a colon, with the device prefix
    // and one trailing backslash removed. Everything else, a folder on a drive included, gives an
    // empty string.
    for (const auto& [text, drive] : std::vector<std::pair<std::string, std::string>>{{"E:", "E:"},
                                                                                      {"e:", "E:"},
                                                                                      {"E:\\", "E:"},
                                                                                      {"\\\\.\\E:", "E:"},
                                                                                      {"\\\\.\\e:", "E:"},
                                                                                      {"E", ""},
                                                                                      {"EE:", ""},
                                                                                      {"1:", ""},
                                                                                      {"/dev/sg1", ""},
                                                                                      {"", ""},
                                                                                      {"E:\\folder", ""}}) {
        EXPECT_EQ(DriveName(text), drive) << text;
    }
    errno = 0;
    EXPECT_EQ(PassThroughTransport::Open("/dev/sg1"), nullptr);
    EXPECT_EQ(errno, ENOENT);
}

// A drive that is no target: the command fails and says why. Q: is a file in the tests' Wine prefix
// (tests/windows/CMakeLists.txt), which opens as a volume does and answers no SCSI command.
TEST(PassThroughTransport, ADriveThatIsNoTargetFailsTheCommand)
{
    // Opened in lower case on purpose: Describe() below must return the normalised name.
    const auto drive = PassThroughTransport::Open("q:");
    ASSERT_NE(drive, nullptr) << "the file-backed drive Q: did not open (errno " << errno << ")";
    EXPECT_EQ(drive->Describe(), "Q:");
    std::uint8_t reply[8] = {};
    BootCommand probe = MakeProbe(reply);
    // Opening may have left a value in errno, so it is cleared to make sure the code checked below
    // was set by Transfer().
    errno = 0;
    EXPECT_FALSE(drive->Transfer(probe));
    EXPECT_EQ(errno, ENOTSUP) << "a file takes no SCSI command";
    EXPECT_EQ(probe.residual, 0u);
}

}  // namespace
