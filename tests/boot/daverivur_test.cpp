#include "boot/SendBootCommand.h"
#include "boot/daverivur.h"
#include "tests/support/RecordingTraceSink.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <span>
#include <vector>

namespace {

using Cdb = std::array<std::uint8_t, 10>;

struct CommandCase {
    const char* name;
    BootCommand command;
    Cdb cdb;
    bool dataIn;
    std::uint32_t length;
    std::uint32_t timeout;
};

class CommandTable : public testing::TestWithParam<CommandCase> {};

TEST_P(CommandTable, BuildsTheExactCommandBlock)
{
    const CommandCase& c = GetParam();
    EXPECT_EQ(c.command.cdb, c.cdb);
    EXPECT_EQ(c.command.dataIn, c.dataIn);
    EXPECT_EQ(c.command.transferLength, c.length);
    EXPECT_EQ(c.command.timeoutSeconds, c.timeout);
}

std::uint8_t g_unused[4];  // the cases only compare blocks, nothing is sent

INSTANTIATE_TEST_SUITE_P(
    BootRom, CommandTable,
    testing::Values(
        CommandCase{"Probe", MakeProbe(g_unused), {6, 0x51, 1}, true, 8, 1},
        CommandCase{"ReadChipId", MakeReadChipId(g_unused), {6, 0x85}, true, 8, 2},
        CommandCase{"SetAddress", MakeSetAddress(0x40040000, g_unused), {6, 0x55, 0, 0, 4, 0x40}, true, 3583, 5},
        CommandCase{"SetSramStart", MakeSetSramStart(g_unused), {6, 0x55}, true, 3583, 2},
        CommandCase{"SetFlashStart", MakeSetFlashStart(g_unused), {6, 0x55, 0, 0, 0, 0x40}, true, 3583, 2},
        CommandCase{"SetFlashStartShort", MakeSetFlashStartShort(g_unused), {6, 0x55, 0, 0, 0, 0x40}, true, 8, 2},
        CommandCase{"Execute", MakeExecute(g_unused), {6, 0x60}, true, 3583, 5},
        CommandCase{"Read64K", MakeRead(0x10000, g_unused), {6, 0x71, 0, 0, 1, 0}, true, 0x10000, 2},
        CommandCase{"Read20", MakeRead(20, g_unused), {6, 0x71, 20}, true, 20, 2},
        CommandCase{"Write16K", MakeWrite(0x4000, g_unused), {6, 0x72, 0, 0x40}, false, 16384, 30},
        CommandCase{"WriteMax", MakeWrite(0xFFFF, g_unused), {6, 0x72, 0xFF, 0xFF}, false, 0xFFFF, 30},
        CommandCase{"BlockErase", MakeBlockErase(g_unused), {6, 0x8B, 1}, true, 8, 3},
        CommandCase{"GetStatus", MakeGetStatus(g_unused), {6, 0x89}, true, 8, 3},
        CommandCase{"QueryReady", MakeQueryReady(g_unused), {6, 0x91, 1}, true, 8, 5}),
    [](const testing::TestParamInfo<CommandCase>& info) { return std::string(info.param.name); });

// A transport that remembers what it was given and answers as told: a data-in reply fills the
// buffer with `answer` except for the last `residual` bytes, which the device never sends.
class FakeTransport final : public BootTransport {
public:
    bool Transfer(BootCommand& command) override
    {
        sent.push_back(command);
        if (!succeed) {
            errno = EIO;
            return false;
        }
        if (command.dataIn && command.buffer)
            std::fill_n(command.buffer, command.transferLength - residual, answer);
        command.residual = residual;
        command.scsiStatus = status;
        return true;
    }
    std::string Describe() const override { return "fake"; }
    int NativeHandle() const override { return 3; }

    bool succeed = true;
    std::uint8_t answer = kLoaderReady;
    std::uint32_t residual = 0;
    std::uint8_t status = kScsiGood;
    std::vector<BootCommand> sent;
};

struct ResultLineCase {
    const char* name;
    bool (*send)(const DeviceHandle&, TraceSink&);
    bool writesLine;
    int line;
};

bool SendWrite(const DeviceHandle& d, TraceSink& t)
{
    static const std::uint8_t data[256] = {};
    return IbrWrite(d, t, data);
}
bool SendQuery(const DeviceHandle& d, TraceSink& t)
{
    std::uint8_t reply[8];
    return IbrQueryReady(d, t, reply);
}
bool SendProbe(const DeviceHandle& d, TraceSink&)
{
    std::uint8_t reply[8];
    return IbrProbe(d, reply);
}
bool SendStatus(const DeviceHandle& d, TraceSink& t)
{
    std::uint8_t reply[8];
    return IbrGetStatus(d, t, reply);
}

class ResultLine : public testing::TestWithParam<ResultLineCase> {};

TEST_P(ResultLine, OnlyWritesAndReadyQueriesLeaveTheLineWithTheCommandsOwnResult)
{
    const ResultLineCase& c = GetParam();
    for (const bool succeed : {true, false}) {
        auto transport = std::make_shared<FakeTransport>();
        transport->succeed = succeed;
        RecordingTraceSink trace;
        errno = EEXIST;  // left over from an earlier, unrelated call
        EXPECT_EQ(c.send(transport, trace), succeed);
        if (!c.writesLine) {
            EXPECT_TRUE(trace.Lines().empty());
            continue;
        }
        ASSERT_EQ(trace.Lines().size(), 1u);
        const std::string expected = "\nsrc/boot/daverivur.cpp " + std::to_string(c.line) +
                                     " Result: " + std::strerror(succeed ? 0 : EIO) + "\n\n";
        EXPECT_EQ(trace.Lines()[0], expected);
    }
}

INSTANTIATE_TEST_SUITE_P(Commands, ResultLine,
                         testing::Values(ResultLineCase{"Write", SendWrite, true, 814},
                                         ResultLineCase{"QueryReady", SendQuery, true, 1267},
                                         ResultLineCase{"Probe", SendProbe, false, 0},
                                         ResultLineCase{"GetStatus", SendStatus, false, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ResultLine, IsCutTo259Characters)
{
    const std::string prefix = "\nsrc/boot/daverivur.cpp 814 Result: ";
    // No system's text is that long: the line is made with one that is.
    EXPECT_EQ(FormatResultLine(814, std::string(300, 'x') + "\n"), prefix + std::string(259 - prefix.size(), 'x'));
    // A text that just fits keeps both line feeds; one character more loses the last.
    const std::string fits(259 - prefix.size() - 2, 'y');
    EXPECT_EQ(FormatResultLine(814, fits + "\n"), prefix + fits + "\n\n");
    EXPECT_EQ(FormatResultLine(814, fits + "y\n"), prefix + fits + "y\n");
    // The code's own text is the system's.
    EXPECT_EQ(FormatCommandResult(EIO, 814), prefix + std::strerror(EIO) + "\n\n");
}

// The commands whose reply bytes decide something, each with an 8-byte reply buffer.
struct ReplyCase {
    const char* name;
    bool (*send)(const DeviceHandle&, TraceSink&, std::span<std::uint8_t>);
};

class ReadReply : public testing::TestWithParam<ReplyCase> {};

TEST_P(ReadReply, IsClearedFirstAndAShortTransferFailsWithNothingLeftToDecideOn)
{
    const ReplyCase& c = GetParam();
    auto transport = std::make_shared<FakeTransport>();
    std::array<std::uint8_t, 8> reply{};
    RecordingTraceSink trace;

    ASSERT_TRUE(c.send(transport, trace, reply));
    EXPECT_EQ(reply[0], kLoaderReady);

    // Only the first byte arrives: the command fails and no byte is left, not even the one that came.
    transport->residual = 7;
    errno = 0;
    EXPECT_FALSE(c.send(transport, trace, reply));
    EXPECT_EQ(errno, EIO);
    EXPECT_EQ(reply, (std::array<std::uint8_t, 8>{}));
    EXPECT_NE(trace.All().find("Short transfer: 1 of 8 bytes arrived (residual 7)\n"), std::string::npos);

    // A request that fails outright leaves no byte of the earlier reply behind.
    transport->residual = 0;
    ASSERT_TRUE(c.send(transport, trace, reply));
    transport->succeed = false;
    EXPECT_FALSE(c.send(transport, trace, reply));
    EXPECT_EQ(reply, (std::array<std::uint8_t, 8>{}));
}

INSTANTIATE_TEST_SUITE_P(
    Commands, ReadReply,
    testing::Values(ReplyCase{"Read", [](const DeviceHandle& d, TraceSink& t,
                                         std::span<std::uint8_t> r) { return IbrRead(d, t, 8, r); }},
                    ReplyCase{"GetStatus", [](const DeviceHandle& d, TraceSink& t,
                                              std::span<std::uint8_t> r) { return IbrGetStatus(d, t, r); }},
                    ReplyCase{"QueryReady", [](const DeviceHandle& d, TraceSink& t,
                                               std::span<std::uint8_t> r) { return IbrQueryReady(d, t, r); }},
                    ReplyCase{"ReadChipId", [](const DeviceHandle& d, TraceSink& t,
                                               std::span<std::uint8_t> r) { return IbrReadChipId(d, t, r); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SendBootCommand, AResidualDoesNotMatterWhereNobodyReadsTheReply)
{
    auto transport = std::make_shared<FakeTransport>();
    std::vector<std::uint8_t> scratch(kScratchReplyLength);
    std::uint8_t reply[8];
    transport->residual = 5;
    EXPECT_TRUE(IbrProbe(transport, reply));
    EXPECT_TRUE(IbrBlockErase(transport, reply));
    EXPECT_TRUE(IbrSetFlashStartShort(transport, reply));
    transport->residual = 3000;
    EXPECT_TRUE(IbrSetAddress(transport, 0x40000000, scratch));
    EXPECT_TRUE(IbrExecute(transport, scratch));
}

// CHECK CONDITION: the device disowned the command. What it read is no data, and an address it did
// not set, a block it did not erase or bytes it did not write must not be counted on. The answers
// whose bytes decide by themselves (status, ready, chip id) and Execute, whose effect the device
// that comes back tells, keep the request's own rule.
TEST(SendBootCommand, ADisownedCommandFailsWhereTheNextCommandsRelyOnIt)
{
    auto transport = std::make_shared<FakeTransport>();
    transport->status = kScsiCheckCondition;
    std::vector<std::uint8_t> scratch(kScratchReplyLength);
    std::uint8_t reply[8];
    std::vector<std::uint8_t> data(256);
    RecordingTraceSink trace;
    errno = 0;
    EXPECT_FALSE(IbrRead(transport, trace, 8, reply));
    EXPECT_EQ(errno, EIO);
    EXPECT_NE(trace.All().find("Reply disowned: SCSI status 0x02 instead of GOOD\n"), std::string::npos);
    EXPECT_FALSE(IbrSetAddress(transport, 0x40000000, scratch));
    EXPECT_FALSE(IbrSetFlashStart(transport, scratch));
    EXPECT_FALSE(IbrSetFlashStartShort(transport, reply));
    EXPECT_FALSE(IbrSetSramStart(transport, scratch));
    EXPECT_FALSE(IbrBlockErase(transport, reply));
    EXPECT_FALSE(IbrWrite(transport, trace, data));
    EXPECT_TRUE(IbrExecute(transport, scratch));
    EXPECT_TRUE(IbrProbe(transport, reply));
    EXPECT_TRUE(IbrGetStatus(transport, trace, reply));
    EXPECT_TRUE(IbrQueryReady(transport, trace, reply));
    EXPECT_TRUE(IbrReadChipId(transport, trace, reply));
}

TEST(SendBootCommand, EmptyHandleFailsWithoutTouchingTheBuffer)
{
    std::uint8_t reply[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    RecordingTraceSink trace;
    EXPECT_FALSE(IbrQueryReady(nullptr, trace, reply));
    EXPECT_EQ(reply[0], 1);
    EXPECT_NE(trace.All().find(std::strerror(EBADF)), std::string::npos);
}

TEST(SendBootCommand, ShortCallerBufferIsRefusedBeforeSending)
{
    auto transport = std::make_shared<FakeTransport>();
    std::uint8_t reply[8];
    EXPECT_FALSE(IbrSetAddress(transport, 0x40000000, reply));  // needs 3583 bytes
    EXPECT_TRUE(transport->sent.empty());
    std::vector<std::uint8_t> big(70000);
    RecordingTraceSink trace;
    EXPECT_FALSE(IbrWrite(transport, trace, big));  // the length field has 16 bits
    EXPECT_TRUE(transport->sent.empty());
}

}  // namespace
