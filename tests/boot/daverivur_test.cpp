#include "RecordingTraceSink.h"
#include "SendBootCommand.h"
#include "daverivur.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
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

// A transport that remembers what it was given and answers as told.
class FakeTransport final : public BootTransport {
public:
    bool Transfer(BootCommand& command) override
    {
        sent.push_back(command);
        if (!succeed)
            errno = EIO;
        return succeed;
    }
    std::string Describe() const override { return "fake"; }
    int NativeHandle() const override { return 3; }

    bool succeed = true;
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
bool SendStatus(const DeviceHandle& d, TraceSink&)
{
    std::uint8_t reply[8];
    return IbrGetStatus(d, reply);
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
        const std::string expected = "\nsrc/boot/daverivur.cpp " + std::to_string(c.line) + " Result: " +
                                     std::strerror(succeed ? 0 : EIO) + "\n\n";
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
    // No errno text is that long, so check the formatter with an unknown code and a long line number.
    const std::string line = FormatCommandResult(123456, 814);
    EXPECT_LE(line.size(), 259u);
    EXPECT_EQ(line.rfind("\nsrc/boot/daverivur.cpp 814 Result: ", 0), 0u);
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
