#include "ControlIds.h"
#include "NextSerialNumber.h"
#include "OpsFixture.h"
#include "ParseHex.h"
#include "ScanHex.h"
#include "SerialNumberBurn.h"

#include <gtest/gtest.h>

namespace {

struct SerialNumberBurnTest : OpsTest {
    SerialNumberBurnTest() : OpsTest(LoaderRunning())
    {
        sim.controls.PresetChecked(ctl::kSerialOption, true);
        sim.controls.Preset(ctl::kNumberDisplay, "12345678");
    }
    bool Burn(const std::string& offset, const std::string& number)
    {
        sim.controls.Preset(ctl::kOffset, offset);
        sim.controls.Preset(ctl::kNumber, number);
        return BurnSerialNumber(sim.session);
    }
};

TEST_F(SerialNumberBurnTest, WritesTheNumberLittleEndianAndKeepsTheRestOfTheBlock)
{
    struct Case {
        const char* offset;
        std::size_t flashOffset;
        std::uint32_t blockStart;
    };
    for (const Case& c : {Case{"0x10", 0x10, 0x40000000}, Case{"2ABCD", 0x2ABCD, 0x40020000}}) {
        const std::vector<std::uint8_t> before = sim.target->Flash();
        sim.target->ClearSeenCommands();
        ASSERT_TRUE(Burn(c.offset, "12345678")) << c.offset;
        const std::vector<std::uint8_t> after = sim.target->Flash();
        EXPECT_EQ(Slice(after, c.flashOffset, 4), (std::vector<std::uint8_t>{0x78, 0x56, 0x34, 0x12}));
        const std::size_t block = c.flashOffset & ~std::size_t{0xFFFF};
        for (std::size_t i = block; i < block + 0x10000; ++i) {
            if (i < c.flashOffset || i >= c.flashOffset + 4) {
                ASSERT_EQ(after[i], before[i]) << "offset " << i;
            }
        }
        EXPECT_EQ(Seen().AddressesSet(),
                  (std::vector<std::uint32_t>{c.blockStart, c.blockStart, c.blockStart, c.blockStart, 0}));
        EXPECT_EQ(Seen().Lengths(ibr::kWrite), (std::vector<std::uint32_t>(4, 0x4000)));
        EXPECT_FALSE(sim.session.m_bBusy) << "on its own the burn releases the session; the sequence keeps it";
    }
}

TEST_F(SerialNumberBurnTest, RefusesBeforeSendingAnything)
{
    struct Case {
        const char* offset;
        const char* display;
        const char* message;
    };
    const auto outside = [](const char* offset) {
        return "The serial-number offset 0x" + std::string(offset) +
               " is outside the flash: flash offsets must stay below 0x80000000 (addresses 0x40000000 to "
               "0xBFFFFFFF).";
    };
    for (const Case& c : {Case{"", "1", "[Offset] or [Number] field value is empty!!"},
                          Case{"100", "", "[Offset] or [Number] field value is empty!!"},
                          Case{"FFFD", "1", "The serial number does not fit at this offset: it would cross the end "
                                            "of its 64 KiB flash block."}}) {
        sim.controls.ClearEvents();
        sim.target->ClearSeenCommands();
        sim.controls.Preset(ctl::kNumberDisplay, c.display);
        EXPECT_FALSE(Burn(c.offset, "1"));
        EXPECT_EQ(sim.controls.Messages(), std::vector<std::string>{c.message});
        EXPECT_TRUE(sim.target->SeenCommands().empty());
        EXPECT_TRUE(ControlsFreed());
        EXPECT_EQ(sim.controls.Text(ctl::kProgressText), c.message) << "the refusal, never a completion";
    }
    // 0x40000000 + offset must stay a flash address: above 0x7FFFFFFF it leaves the flash or wraps
    // around into SRAM, where the loader runs.
    sim.controls.Preset(ctl::kNumberDisplay, "1");
    for (const char* offset : {"80000000", "C0000010", "FFFF0000"}) {
        sim.controls.ClearEvents();
        sim.target->ClearSeenCommands();
        EXPECT_FALSE(Burn(offset, "1"));
        EXPECT_EQ(sim.controls.Messages(), std::vector<std::string>{outside(offset)});
        EXPECT_TRUE(sim.target->SeenCommands().empty());
        EXPECT_EQ(sim.session.m_outcome, Outcome::Refused);
    }
    EXPECT_TRUE(Burn("FFFC", "1")) << "the last position that holds four bytes";
}

TEST_F(SerialNumberBurnTest, EachFailingCommandEndsWithItsReport)
{
    struct Case {
        std::uint8_t subCommand;
        int nth;
        std::vector<std::string> messages;
        const char* progressText;
    };
    const std::vector<Case> cases{
        {ibr::kSetAddress, 1, {}, "Set Address FAILED"},
        {ibr::kRead, 1, {}, ""},
        {ibr::kSetAddress, 2, {}, "Set Address FAILED"},
        {ibr::kBlockErase, 1, {"Block Erase FAILED"}, ""},
        {ibr::kSetAddress, 3, {}, "Set Address FAILED"},
        {ibr::kWrite, 2, {"Write fail"}, "Write fail"},
        {ibr::kSetAddress, 4, {}, "Set Address FAILED"},
        {ibr::kRead, 2, {}, ""},
        {ibr::kSetAddress, 5, {}, "Set Address FAILED"},
    };
    for (const Case& c : cases) {
        sim.controls.Preset(ctl::kProgressText, "");
        sim.controls.ClearEvents();
        SimFaults faults;
        faults.failCommand = c.nth;
        faults.failSubCommand = c.subCommand;
        sim.target->SetFaults(faults);
        EXPECT_FALSE(Burn("100", "1"));
        EXPECT_EQ(sim.controls.Messages(), c.messages) << int(c.subCommand) << " #" << c.nth;
        EXPECT_EQ(sim.controls.Text(ctl::kProgressText), c.progressText) << int(c.subCommand) << " #" << c.nth;
        EXPECT_TRUE(ControlsFreed());
        EXPECT_EQ(sim.session.m_outcome, Outcome::Failed);
    }
}

TEST_F(SerialNumberBurnTest, ReadBackDifferenceIsACompareError)
{
    SimFaults faults;
    faults.flipInRead = 2;  // the read-back, not the first read of the block
    faults.flipOffset = 0x1234;
    sim.target->SetFaults(faults);
    EXPECT_FALSE(Burn("100", "1"));
    EXPECT_EQ(sim.controls.Messages(), std::vector<std::string>{"Compare Error!!"});
    EXPECT_NE(sim.trace.All().find("Failed cont=4660\n"), std::string::npos);
}

TEST_F(SerialNumberBurnTest, ShortReadsAreFailedReads)
{
    // Before the erase: nothing is erased. After the write: nothing is compared.
    for (const int nth : {1, 2}) {
        SimFaults faults;
        faults.shortSubCommand = ibr::kRead;
        faults.shortCommand = nth;
        sim.target->SetFaults(faults);
        sim.target->ClearSeenCommands();
        EXPECT_FALSE(Burn("100", "1")) << nth;
        EXPECT_EQ(Seen().Count(ibr::kBlockErase), nth == 1 ? 0u : 1u);
        EXPECT_EQ(sim.session.m_outcome, Outcome::Failed);
        EXPECT_TRUE(ControlsFreed());
    }
}

TEST(SerialNumberText, ParseAndAdvance)
{
    struct Case {
        const char* text;
        std::uint32_t value;
        const char* next;
    };
    for (const Case& c : {Case{"00FF", 0xFF, "100"}, Case{"ffffffff", 0xFFFFFFFF, "0"}, Case{"0x1a", 0x1A, "1B"},
                          Case{"12G4", 0x12, "13"}, Case{"", 0, "1"}, Case{"G", 0, "1"},
                          Case{"123456789", 0x23456789, "2345678A"}}) {
        EXPECT_EQ(ParseHex(c.text), c.value) << c.text;
        EXPECT_EQ(NextSerialNumber(c.text), c.next) << c.text;
    }
}

TEST(SerialNumberText, ScanKeepsThePreviousValueWithoutDigits)
{
    EXPECT_EQ(ScanHex(" 0x10"), 0x10u);
    EXPECT_EQ(ScanHex("0x"), 0u);
    EXPECT_EQ(ScanHex(""), std::nullopt);
    EXPECT_EQ(ScanHex("zz"), std::nullopt);
}

}  // namespace
