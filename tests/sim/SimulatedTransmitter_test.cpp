/*
 * Sends boot commands to a simulated transmitter and checks what they do to its current address,
 * flash, SRAM, status and presence on the bus. Reads, writes and erases work at the current
 * address and move it, so the tests set the address before each access whose place matters.
 * Behaviour fixed from the start comes from a SimConfig given to a SimTarget, while faults are set
 * on the running target. Delays pass on the target's clock, which the tests advance by hand.
 */
#include "boot/SendBootCommand.h"
#include "boot/daverivur.h"
#include "sim/SampleFiles.h"
#include "tests/support/SimTarget.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace std::chrono_literals;

struct SimulatedTransmitterTest : testing::Test {
    DeviceHandle Device() { return sim.session.Device(); }
    std::uint8_t Status()
    {
        std::uint8_t reply[8] = {0xEE};
        EXPECT_TRUE(IbrGetStatus(Device(), sim.trace, reply));
        return reply[0];
    }
    void SetAddress(std::uint32_t address)
    {
        std::vector<std::uint8_t> scratch(kScratchReplyLength);
        // A failed ASSERT returns from this helper, not from the test that called it, so the test
        // would go on with the old address.
        ASSERT_TRUE(IbrSetAddress(Device(), address, scratch));
    }
    std::vector<std::uint8_t> Read(std::uint32_t length)
    {
        std::vector<std::uint8_t> bytes(length);
        // ASSERT cannot be used in a function that returns a value. After a failure the test goes
        // on with what the vector holds, zeros to begin with.
        EXPECT_TRUE(IbrRead(Device(), sim.trace, length, bytes));
        return bytes;
    }

    SimTarget sim;
};

TEST_F(SimulatedTransmitterTest, AddressAdvancesAfterReadWriteAndErase)
{
    SetAddress(0x40010000);
    Read(100);
    // 100 bytes are 0x64, and the 256 written next add 0x100, which gives 0x40010164.
    EXPECT_EQ(sim.target->CurrentAddress(), 0x40010064u);
    const std::vector<std::uint8_t> data(256, 0x5A);
    EXPECT_TRUE(IbrWrite(Device(), sim.trace, data));
    EXPECT_EQ(sim.target->CurrentAddress(), 0x40010164u);
    std::uint8_t reply[8];
    EXPECT_TRUE(IbrBlockErase(Device(), reply));  // erases the block the address is in
    // The address stood at 0x40010164, inside the block that starts at 0x40010000. The erase
    // clears that block from its start and leaves the address at the next one, 0x10000 further on.
    EXPECT_EQ(sim.target->CurrentAddress(), 0x40020000u);
    // Flash() is indexed from 0x40000000, so this is the first of the 0x5A bytes written above,
    // now erased.
    EXPECT_EQ(sim.target->Flash()[0x10064], 0xFF);
}

TEST_F(SimulatedTransmitterTest, FlashWritesOnlyClearBitsAndSramIsOverwritten)
{
    SetAddress(0x40000000);
    std::uint8_t reply[8];
    ASSERT_TRUE(IbrBlockErase(Device(), reply));
    // The erase moved the address to the next block and each write moves it on by a byte, so it is
    // set again before every access to the same byte.
    SetAddress(0x40000000);
    EXPECT_TRUE(IbrWrite(Device(), sim.trace, std::vector<std::uint8_t>{0xF0}));
    SetAddress(0x40000000);
    EXPECT_TRUE(IbrWrite(Device(), sim.trace, std::vector<std::uint8_t>{0x3C}));
    // Erased flash is 0xFF. Writing 0xF0 leaves 0xF0, and writing 0x3C over that keeps the bits
    // set in both: 0xF0 & 0x3C = 0x30.
    EXPECT_EQ(sim.target->Flash()[0], 0x30);

    // Address 0 lies in SRAM, which needs no erase: the second write simply replaces the first,
    // giving 0x3C instead of 0x30.
    SetAddress(0);
    EXPECT_TRUE(IbrWrite(Device(), sim.trace, std::vector<std::uint8_t>{0xF0}));
    SetAddress(0);
    EXPECT_TRUE(IbrWrite(Device(), sim.trace, std::vector<std::uint8_t>{0x3C}));
    EXPECT_EQ(sim.target->Sram()[0], 0x3C);
}

TEST_F(SimulatedTransmitterTest, StatusIsBusyForTheConfiguredPollsThenTellsTheVerdict)
{
    SimConfig config;
    config.eraseBusyPolls = 3;
    config.rejectSignature = true;
    // The fixture's own target is already built with the default configuration, so a test that
    // needs another one makes its own.
    SimTarget rejecting(config);
    std::uint8_t reply[8];
    auto device = rejecting.session.Device();
    std::vector<std::uint8_t> scratch(kScratchReplyLength);
    ASSERT_TRUE(IbrSetAddress(device, 0x40000000, scratch));
    ASSERT_TRUE(IbrBlockErase(device, reply));
    std::vector<std::uint8_t> statuses;
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(IbrGetStatus(device, rejecting.trace, reply));
        statuses.push_back(reply[0]);
    }
    // 1 is busy, for the three configured polls after the erase; 0 is the result once they are
    // used up.
    EXPECT_EQ(statuses, (std::vector<std::uint8_t>{1, 1, 1, 0}));  // nothing written yet
    ASSERT_TRUE(IbrWrite(device, rejecting.trace, std::vector<std::uint8_t>(256, 0)));
    ASSERT_TRUE(IbrGetStatus(device, rejecting.trace, reply));
    // With rejectSignature set, the data just written is answered with 2. The busy polls belong to
    // the erase, so the verdict comes at the first poll.
    EXPECT_EQ(reply[0], 2);
}

TEST_F(SimulatedTransmitterTest, ReadyQueryAnswers06OnlyWhileTheLoaderRuns)
{
    std::uint8_t reply[8];
    ASSERT_TRUE(IbrQueryReady(Device(), sim.trace, reply));
    EXPECT_NE(reply[0], kLoaderReady);

    SimConfig config;
    config.startInLoader = true;
    SimTarget loader(config);
    ASSERT_TRUE(IbrQueryReady(loader.session.Device(), loader.trace, reply));
    EXPECT_EQ(reply[0], kLoaderReady);
}

TEST_F(SimulatedTransmitterTest, ExecutingTheLoaderReenumeratesAsANewDeviceAfterTheDelay)
{
    std::vector<std::uint8_t> scratch(kScratchReplyLength);
    const DeviceHandle old = Device();
    ASSERT_TRUE(IbrSetSramStart(old, scratch));
    // The contents decide what the execute command leads to: a sample loader comes back as a new
    // device, while the 0x11 bytes in the next test do not.
    ASSERT_TRUE(IbrWrite(old, sim.trace, MakeSampleLoader(4096)));
    ASSERT_TRUE(IbrExecute(old, scratch));

    std::uint8_t reply[8];
    EXPECT_FALSE(IbrProbe(old, reply));
    EXPECT_FALSE(sim.target->IsPresent());
    // Between leaving and coming back there is nothing to open, so Open() gives null instead of a
    // handle.
    EXPECT_EQ(sim.target->Open(), nullptr);

    // The delay runs on the simulated clock, so the test does not really wait.
    sim.clock.Advance(1500ms);
    ASSERT_TRUE(sim.target->IsPresent());
    EXPECT_FALSE(IbrProbe(old, reply)) << "a handle of the earlier appearance stays stale";
    const DeviceHandle fresh = sim.target->Open();
    ASSERT_TRUE(IbrQueryReady(fresh, sim.trace, reply));
    EXPECT_EQ(reply[0], kLoaderReady);
}

TEST_F(SimulatedTransmitterTest, ExecutingAnythingElseLeavesForGood)
{
    std::vector<std::uint8_t> scratch(kScratchReplyLength);
    ASSERT_TRUE(IbrSetSramStart(Device(), scratch));
    ASSERT_TRUE(IbrWrite(Device(), sim.trace, std::vector<std::uint8_t>(512, 0x11)));
    ASSERT_TRUE(IbrExecute(Device(), scratch));
    // Forty times the 1500 ms after which a loader is back, so a late return would show up here.
    sim.clock.Advance(60s);
    EXPECT_FALSE(sim.target->IsPresent());
}

TEST_F(SimulatedTransmitterTest, FactoryFlashHoldsTheIdentityRecord)
{
    SetAddress(0x40040000);
    const std::vector<std::uint8_t> record = Read(64);
    // The name starts at byte 16 of the record and is read up to the first zero byte, so the
    // record must hold one after it.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&record[16])), "TX_Zarn_Can_V1000.bin");
    std::uint8_t chip[8];
    ASSERT_TRUE(IbrReadChipId(Device(), sim.trace, chip));
    EXPECT_EQ(chip[0], 0x5A);
    EXPECT_EQ(chip[1], 0x31);
}

TEST_F(SimulatedTransmitterTest, InjectedFaults)
{
    SimFaults faults;
    // Counts the commands of the kind named in failSubCommand from SetFaults on: SetAddress does
    // not count, the first read succeeds with a flipped byte and the second read fails.
    faults.failCommand = 2;
    faults.failSubCommand = ibr::kRead;
    faults.flipInRead = 1;
    faults.flipOffset = 3;
    sim.target->SetFaults(faults);
    SetAddress(0x40040000);
    std::vector<std::uint8_t> first = Read(20);
    // The flip inverts the whole byte, so 0xA3 arrives as 0x5C. The cast is there because the XOR
    // yields an int.
    EXPECT_EQ(first[3], static_cast<std::uint8_t>(0xA3 ^ 0xFF));
    std::vector<std::uint8_t> second(20, 0x77);
    // Sent directly and not through Read(), which expects success and would hide the buffer and
    // the residual.
    BootCommand failing = MakeRead(20, second.data());
    EXPECT_FALSE(SendBootCommand(Device(), failing));
    EXPECT_EQ(second[0], 0x77) << "a failed request leaves the buffer alone";
    Read(20);  // one-shot: the next read works

    // A short read: the first bytes arrive, the rest of the buffer keeps what it held.
    faults = {};
    // Counting starts again with SetFaults, so the earlier reads do not matter: the next read is
    // whole and the one after it is short.
    faults.shortCommand = 2;
    faults.shortSubCommand = ibr::kRead;
    faults.missingBytes = 5;
    sim.target->SetFaults(faults);
    SetAddress(0x40040000);
    Read(20);
    std::vector<std::uint8_t> shortened(20, 0x77);
    BootCommand shortRead = MakeRead(20, shortened.data());
    EXPECT_TRUE(SendBootCommand(Device(), shortRead)) << "the request itself completes";
    EXPECT_EQ(shortRead.residual, 5u);
    // The whole read moved the address to byte 20 of the record, four characters into the name at
    // byte 16, so the text starts after "TX_Z". Of the 20 bytes asked for, 15 arrive.
    EXPECT_EQ(std::string(shortened.begin(), shortened.begin() + 15), "arn_Can_V1000.b");
    EXPECT_EQ(std::vector<std::uint8_t>(shortened.begin() + 15, shortened.end()), std::vector<std::uint8_t>(5, 0x77));

    faults = {};
    // One more command is answered, then the device is gone for the next one.
    faults.unplugAfter = 1;
    sim.target->SetFaults(faults);
    std::uint8_t reply[8];
    EXPECT_TRUE(IbrProbe(Device(), reply));
    EXPECT_FALSE(IbrProbe(Device(), reply));
    EXPECT_FALSE(sim.target->IsPresent());

    sim.target->Plug();
    ASSERT_TRUE(sim.target->IsPresent());
    faults = {};
    faults.stayBusy = true;
    sim.target->SetFaults(faults);
    // Opened after Plug(), because a handle from before the device went away does not work for the
    // new appearance.
    const DeviceHandle device = sim.target->Open();
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(IbrGetStatus(device, sim.trace, reply));
        // No erase or write came before, so the busy answer is due to the fault alone.
        EXPECT_NE(reply[0], 0);
    }
}

TEST(SampleFiles, LoaderIsRecognisedAndImageIsNot)
{
    EXPECT_TRUE(IsSampleLoader(MakeSampleLoader()));
    EXPECT_FALSE(IsSampleLoader(MakeSampleImage()));
    EXPECT_EQ(MakeSampleImage(), MakeSampleImage()) << "samples are the same on every machine";
}

}  // namespace
