/*
 * Tests burning a four-byte serial number into the simulated target's flash while its loader runs.
 * The expected chain is set address and read the 64 KiB block, set address and erase, set address
 * and write in four pieces, set address and read back, then set address to 0. The tests check the
 * bytes written, the offsets refused up front, and the outcome when a command in the chain fails,
 * a read is short or disowned, or the read-back differs. A last test covers the text of the
 * following number.
 */
#include "ops/NextSerialNumber.h"
#include "ops/SerialNumberBurn.h"
#include "tests/ops/OpsFixture.h"

#include <gtest/gtest.h>

namespace {

struct SerialNumberBurnTest : OpsTest {
    SerialNumberBurnTest() : OpsTest(LoaderRunning()) {}
    // Takes the offset first and the number second, the reverse of BurnSerialNumber; both are
    // 32-bit integers, so a swap would still compile.
    bool Burn(std::uint32_t offset, std::uint32_t number) { return BurnSerialNumber(sim.session, number, offset); }
};

TEST_F(SerialNumberBurnTest, WritesTheNumberLittleEndianAndKeepsTheRestOfTheBlock)
{
    struct Case {
        std::uint32_t flashOffset;
        std::uint32_t blockStart;
    };
    // A block start is the flash offset rounded down to 64 KiB plus 0x40000000: 0x2ABCD gives
    // 0x20000 and so 0x40020000. That offset is odd, so the burn may not demand alignment.
    for (const Case& c : {Case{0x10, 0x40000000}, Case{0x2ABCD, 0x40020000}}) {
        // Taken anew for each case, because the previous burn has changed the flash.
        const std::vector<std::uint8_t> before = sim.target->Flash();
        sim.target->ClearSeenCommands();
        ASSERT_TRUE(Burn(c.flashOffset, 0x12345678)) << c.flashOffset;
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
        // Four writes of 0x4000 bytes make up the whole 0x10000-byte block, though only four bytes
        // of it change.
        EXPECT_EQ(Seen().Lengths(ibr::kWrite), (std::vector<std::uint32_t>(4, 0x4000)));
        EXPECT_FALSE(sim.session.m_bBusy) << "on its own the burn releases the session; the sequence keeps it";
    }
}

// The plan refuses these before any command; the burn refuses them again on its own.
TEST_F(SerialNumberBurnTest, RefusesOffsetsOutsideTheFlashBeforeSendingAnything)
{
    // 0xFFFD would need bytes up to 0x10000, one past its block, while 0xFFFC ends exactly at
    // 0xFFFF. 0xC0000010 shows the wrap: adding 0x40000000 gives 0x10 in 32 bits.
    struct Case {
        std::uint32_t offset;
        std::string message;
    };
    const auto outside = [](const char* offset) {
        return "The serial-number offset 0x" + std::string(offset) +
               " is outside the flash: the flash ends at offset 0x200000 (2 MiB).";
    };
    // Past the flash's end there is nothing to write; 0x40000000 + offset would even wrap around into
    // SRAM, where the loader runs.
    for (const Case& c : {Case{0xFFFD, "The serial number does not fit at this offset: it would cross the end of its "
                                       "64 KiB flash block."},
                          Case{0x200000, outside("200000")}, Case{0x80000000, outside("80000000")},
                          Case{0xC0000010, outside("C0000010")}, Case{0xFFFF0000, outside("FFFF0000")}}) {
        sim.observer.ClearEvents();
        sim.target->ClearSeenCommands();
        EXPECT_FALSE(Burn(c.offset, 1));
        EXPECT_EQ(sim.observer.Messages(), std::vector<std::string>{c.message});
        EXPECT_TRUE(sim.target->SeenCommands().empty());
        EXPECT_TRUE(ControlsFreed());
        EXPECT_EQ(sim.observer.StepText(), c.message) << "the refusal, never a completion";
        EXPECT_EQ(sim.session.m_outcome, Outcome::Refused);
    }
    EXPECT_TRUE(Burn(0xFFFC, 1)) << "the last position that holds four bytes";
}

TEST_F(SerialNumberBurnTest, EachFailingCommandEndsWithItsReport)
{
    // nth counts the commands with that subCommand within one burn: set-address 2 precedes the
    // erase, read 2 is the read-back, and write 2 is the second 16 KiB piece. Even set-address 5,
    // sent after the read-back, makes the burn Failed.
    struct Case {
        std::uint8_t subCommand;
        int nth;
        std::vector<std::string> messages;
        const char* progressText;
    };
    const std::vector<Case> cases{
        {ibr::kSetAddress, 1, {}, "Set Address FAILED"}, {ibr::kRead, 1, {}, ""},
        {ibr::kSetAddress, 2, {}, "Set Address FAILED"}, {ibr::kBlockErase, 1, {"Block Erase FAILED"}, ""},
        {ibr::kSetAddress, 3, {}, "Set Address FAILED"}, {ibr::kWrite, 2, {"Write fail"}, "Write fail"},
        {ibr::kSetAddress, 4, {}, "Set Address FAILED"}, {ibr::kRead, 2, {}, ""},
        {ibr::kSetAddress, 5, {}, "Set Address FAILED"},
    };
    for (const Case& c : cases) {
        // Clears what the previous case reported, so the texts checked below belong to this burn
        // alone.
        sim.observer.PresetStep("");
        sim.observer.ClearEvents();
        SimFaults faults;
        faults.failCommand = c.nth;
        faults.failSubCommand = c.subCommand;
        sim.target->SetFaults(faults);
        EXPECT_FALSE(Burn(0x100, 1));
        EXPECT_EQ(sim.observer.Messages(), c.messages) << int(c.subCommand) << " #" << c.nth;
        EXPECT_EQ(sim.observer.StepText(), c.progressText) << int(c.subCommand) << " #" << c.nth;
        EXPECT_TRUE(ControlsFreed());
        EXPECT_EQ(sim.session.m_outcome, Outcome::Failed);
    }
}

TEST_F(SerialNumberBurnTest, ReadBackDifferenceIsACompareError)
{
    SimFaults faults;
    faults.flipInRead = 2;  // the read-back, not the first read of the block
    // 0x1234 is 4660, the position the trace reports. It lies well away from the number at 0x100,
    // so the comparison must cover the kept bytes of the block too.
    faults.flipOffset = 0x1234;
    sim.target->SetFaults(faults);
    EXPECT_FALSE(Burn(0x100, 1));
    EXPECT_EQ(sim.observer.Messages(), std::vector<std::string>{"Compare Error!!"});
    EXPECT_NE(sim.trace.All().find("Failed cont=4660\n"), std::string::npos);
}

TEST_F(SerialNumberBurnTest, ShortOrDisownedReadsAreFailedReads)
{
    // Before the erase: the block's bytes would go back into the flash, so nothing is erased.
    // After the write: nothing is compared.
    for (const bool disowned : {false, true}) {
        for (const int nth : {1, 2}) {
            // Built anew for each case, so a disowned fault and a short fault are never set
            // together.
            SimFaults faults;
            if (disowned) {
                faults.disownSubCommand = ibr::kRead;
                faults.disownCommand = nth;
            } else {
                faults.shortSubCommand = ibr::kRead;
                faults.shortCommand = nth;
            }
            sim.target->SetFaults(faults);
            sim.target->ClearSeenCommands();
            EXPECT_FALSE(Burn(0x100, 1)) << nth;
            EXPECT_EQ(Seen().Count(ibr::kBlockErase), nth == 1 ? 0u : 1u) << nth << (disowned ? " disowned" : " short");
            EXPECT_EQ(sim.session.m_outcome, Outcome::Failed);
            EXPECT_TRUE(ControlsFreed());
        }
    }
}

TEST(SerialNumberText, NextNumberWithoutWrapping)
{
    // 0xFF is followed by 0x100, given as hexadecimal text without prefix or padding.
    EXPECT_EQ(NextSerialNumber(0xFF), "100");
    EXPECT_EQ(NextSerialNumber(0x2345678A), "2345678B");
    EXPECT_EQ(NextSerialNumber(0xFFFFFFFF), "") << "FFFFFFFF has no successor; 0 would be handed out again";
}

}  // namespace
