/*
 * Exercises the operations that read, check and rewrite the identity record: 256 bytes at flash
 * offset 0x40000 with a 16-byte head and a name after it. The two helpers for version digits and
 * image names are checked on plain strings; the rest runs against a simulated transmitter. A
 * typical test builds the simulator with an installed name, sets faults or queues answers, runs
 * one operation on the session and then compares the commands the target saw, the events the
 * observer saw and the flash bytes. Faults and answers have to be in place before the operation
 * starts, because it runs through without a pause for the test. What the session keeps afterwards
 * (outcome, busy flag, refusal flag) is checked last.
 */
#include "ops/FirmwareIdRecord.h"
#include "ops/FirmwareIdentity.h"
#include "tests/ops/OpsFixture.h"
#include "tests/support/JobBlocker.h"

#include <gtest/gtest.h>

#include <functional>


namespace {

using Lengths = std::vector<std::uint32_t>;

// Offset from the start of the flash, used to slice the copied flash. The device maps the flash at
// 0x40000000, so the same place appears as 0x40040000 in the addresses it is sent.
constexpr std::size_t kRecord = 0x40000;
constexpr const char* kDifferentDevice =
    "This device is not compatible using with this firmware!\n"
    "(Please check your device and make sure this is a <Transmitter>)\nContinue to upgrade?";
constexpr const char* kOlderFile = "Update File Version is old!\nContinue to upgrade?";

SimConfig Installed(const std::string& name)
{
    SimConfig config;
    config.startInLoader = true;
    config.installedFirmware = name;
    return config;
}

std::string NameInRecord(const std::vector<std::uint8_t>& flash)
{
    const char* name = reinterpret_cast<const char*>(flash.data() + kRecord + 16);
    // The name field is what remains of the 256 bytes after the head, 240 in all. An erased record
    // has no zero byte, so the limit is what ends the scan there.
    return std::string(name, ::strnlen(name, 240));
}

TEST(VersionNumberTest, DigitsThirteenToFifteen)
{
    // Counted from zero, the digits sit at positions 13 to 15. In this name they are 1, 0 and 1,
    // giving 101; the fourth digit at position 16 is ignored.
    EXPECT_EQ(VersionNumber("TX_Zarn_Can_V1010.bin"), 101u);
    EXPECT_EQ(VersionNumber("TX_Zarn_Can_V1020.bin"), 102u);
    EXPECT_EQ(VersionNumber("TX_Zarn_Can_V999"), 999u);
    // Too short: the missing digits count as zero.
    EXPECT_EQ(VersionNumber("TX_Zarn_Can_V12"), 120u);
    // Seven characters leave all three positions empty, so the result is 0 rather than an error. A
    // file with such a name then counts as older than an installed 101.
    EXPECT_EQ(VersionNumber("TX_Zarn"), 0u);
    EXPECT_EQ(VersionNumber(""), 0u);
    // Not digits: taken as they are, so an erased record's 0xFF bytes give a huge unsigned value.
    EXPECT_EQ(VersionNumber(std::string(16, '\xFF')), static_cast<std::uint32_t>(-49 * 111));
}

// The rule a front end checks image names by before it asks the transmitter anything: the version
// digits must be where VersionNumber reads them.
TEST(ImageNamingRule, PrefixAndTheVersionsDigits)
{
    // The last name lacks both a fourth digit and an extension and still passes: digits at
    // positions 13, 14 and 15 are enough.
    for (const char* name : {"TX_Zarn_Can_V1010.bin", "TX_Zarn_Can_V0990.bin", "TX_Zarn_Can_V101"})
        EXPECT_TRUE(FollowsImageNamingRule(name)) << name;
    // The first three fail on one position each: a dot at 15, a letter at 13, a blank at 14. The
    // others fail on the prefix, which is compared with regard to case.
    for (const char* name : {"TX_Zarn_Can_V10.bin", "TX_Zarn_Can_Vx010.bin", "TX_Zarn_Can_V1 10.bin",
                             "TX_Zarn_Foo_V1010.bin", "tx_zarn_can_v1010.bin", "Other_V2000.bin", ""})
        EXPECT_FALSE(FollowsImageNamingRule(name)) << name;
}

// Starts from a device that holds version 101, so the V1020 file most tests pass in raises no
// question and the test sees the write path alone.
struct IdentityTest : OpsTest {
    explicit IdentityTest(const std::string& installed = "TX_Zarn_Can_V1010.bin") : OpsTest(Installed(installed)) {}
    bool checkId = true;
    OperationResult result;
    void WriteId(const std::string& fileName, const std::string& newText)
    {
        // Dropping earlier events and commands lets a test call this twice and check the second
        // call by itself.
        sim.observer.ClearEvents();
        sim.target->ClearSeenCommands();
        result = WriteIdentity(sim.session, WriteIdPlan{checkId, fileName, newText});
    }
};

// On its own, Write ID keeps what the record's block holds besides the record (the end of a long
// code image, a data image, a serial number): the whole block is read, erased, written back with
// the new record and read back.
TEST_F(IdentityTest, RewritesTheRecordAndKeepsTheRestOfItsBlock)
{
    // The 65280 bytes after the record get recognisable content. Left erased, they would look the
    // same whether the block was restored or lost.
    sim.target->SetFlash(kRecord + 256, MakeSampleImage(0x10000 - 256, 42));
    const auto before = sim.target->Flash();
    WriteId("TX_Zarn_Can_V1020.bin", "TX_Zarn_Can_V1020.bin");
    EXPECT_TRUE(sim.observer.Questions().empty());
    EXPECT_EQ(
        sim.SubCommands(),
        (std::vector<std::uint8_t>{ibr::kSetAddress, ibr::kRead, ibr::kSetAddress, ibr::kBlockErase, ibr::kSetAddress,
                                   ibr::kWrite, ibr::kWrite, ibr::kWrite, ibr::kWrite, ibr::kSetAddress, ibr::kRead}));
    // One address goes before each pass over the block: read, erase, write and read-back. All four
    // are the start of the 64 KiB block.
    EXPECT_EQ(Seen().AddressesSet(), (Lengths(4, 0x40040000)));
    EXPECT_EQ(Seen().Lengths(ibr::kRead), (Lengths{0x10000, 0x10000})) << "the block is read back";
    EXPECT_EQ(Seen().Lengths(ibr::kWrite), (Lengths(4, 16384)));
    const auto flash = sim.target->Flash();
    EXPECT_EQ(NameInRecord(flash), "TX_Zarn_Can_V1020.bin");
    EXPECT_EQ(Slice(flash, kRecord, 16), Slice(before, kRecord, 16));
    // The new name has 21 characters. With the 16-byte head and the closing zero that makes 38
    // bytes, and from there on nothing may differ.
    EXPECT_EQ(Slice(flash, kRecord + 38, 0x10000 - 38), Slice(before, kRecord + 38, 0x10000 - 38))
        << "the rest of the block is kept";
    EXPECT_FALSE(sim.session.g_bUpgradeRefused);
    EXPECT_TRUE(sim.observer.Messages().empty());
    EXPECT_EQ(sim.session.m_outcome, Outcome::Done);
    EXPECT_TRUE(ControlsFreed());
}

// One run of the checks. The answers are queued in the order the questions are expected, and a
// Cancel ends the run, so later questions must not show up in the list.
struct CheckCase {
    const char* what;
    std::string installed;  // empty: an erased record
    std::string fileName;
    bool checkId;
    std::vector<bool> answers;
    std::vector<std::string> questions;
    std::vector<std::string> messages;
    bool written;
    bool refused;
};

TEST(IdentityChecks, QuestionsAndRefusals)
{
    // The device type is asked about first, the version second. A file of 101 against an installed
    // 102 is older and asks; equal versions do not. An erased record raises both questions, as its
    // bytes match no device type and read as a huge version. The file name's own prefix is judged
    // after the questions, so XX_ is turned down even after two OKs. With checkId off, none of
    // this runs and the same name is written.
    const CheckCase cases[] = {
        {"newer file", "TX_Zarn_Can_V1010.bin", "TX_Zarn_Can_V1020.bin", true, {}, {}, {}, true, false},
        {"equal versions", "TX_Zarn_Can_V1020.bin", "TX_Zarn_Can_V1020.bin", true, {}, {}, {}, true, false},
        {"older file, OK",
         "TX_Zarn_Can_V1020.bin",
         "TX_Zarn_Can_V1010.bin",
         true,
         {true},
         {kOlderFile},
         {},
         true,
         false},
        {"older file, Cancel",
         "TX_Zarn_Can_V1020.bin",
         "TX_Zarn_Can_V1010.bin",
         true,
         {false},
         {kOlderFile},
         {},
         false,
         true},
        {"erased record, OK to both",
         "",
         "TX_Zarn_Can_V1010.bin",
         true,
         {true, true},
         {kDifferentDevice, kOlderFile},
         {},
         true,
         false},
        {"erased record, Cancel", "", "TX_Zarn_Can_V1010.bin", true, {false}, {kDifferentDevice}, {}, false, true},
        {"other device type, newer file",
         "QX_Othr_Can_V1000.bin",
         "TX_Zarn_Can_V1010.bin",
         true,
         {true},
         {kDifferentDevice},
         {},
         true,
         false},
        {"wrong file name after OK to both",
         "",
         "XX_Zarn_Can_V1010.bin",
         true,
         {true, true},
         {kDifferentDevice, kOlderFile},
         {" Input File Error!!"},
         false,
         true},
        {"short file name", "TX_Zarn_Can_V1010.bin", "TX_Zarn", true, {false}, {kOlderFile}, {}, false, true},
        {"no checks", "", "XX_Zarn_Can_V1010.bin", false, {}, {}, {}, true, false},
    };
    TempFolder folder;
    for (const CheckCase& c : cases) {
        SCOPED_TRACE(c.what);
        // An empty name in the table stands for an erased record. The simulator is started with a
        // dummy name, and the whole record is then overwritten with 0xFF, as an erase leaves it.
        SimTarget sim(Installed(c.installed.empty() ? "x" : c.installed));
        if (c.installed.empty())
            sim.target->SetFlash(kRecord, std::vector<std::uint8_t>(256, 0xFF));
        for (const bool answer : c.answers)
            sim.observer.AnswerNext(answer);
        // The new text differs from the file name on purpose: the file name feeds the checks,
        // while the text is what has to land in the record.
        WriteIdentity(sim.session, WriteIdPlan{c.checkId, c.fileName, "NEW NAME"});
        EXPECT_EQ(sim.observer.Questions(), c.questions);
        EXPECT_EQ(sim.observer.Messages(), c.messages);
        // A write covers the block in four chunks of 16384 bytes after one erase. A refusal must
        // come before the erase, so both counts are 0 then.
        EXPECT_EQ(SeenLog(sim.target->SeenCommands()).Count(ibr::kWrite), c.written ? 4u : 0u) << "the whole block";
        EXPECT_EQ(SeenLog(sim.target->SeenCommands()).Count(ibr::kBlockErase), c.written ? 1u : 0u);
        if (c.written) {
            EXPECT_EQ(NameInRecord(sim.target->Flash()), "NEW NAME");
        }
        EXPECT_EQ(sim.session.g_bUpgradeRefused, c.refused);
        // Refused or written, the operation has to give back the busy flag and the controls;
        // otherwise the next operation could not start.
        EXPECT_FALSE(sim.session.m_bBusy);
        EXPECT_FALSE(sim.observer.InputsHeld());
    }
}

// A text the record cannot hold whole is refused, never cut: nothing is sent.
TEST_F(IdentityTest, IdentityTextLongerThanTheRecordIsRefused)
{
    const auto before = sim.target->Flash();
    // The field has 240 bytes and the text needs a closing zero, which leaves 239. The message
    // names the length that was given.
    WriteId("TX_Zarn_Can_V1020.bin", std::string(300, 'N'));
    EXPECT_EQ(sim.session.m_outcome, Outcome::BadInput);
    ASSERT_EQ(sim.observer.Messages().size(), 1u);
    EXPECT_NE(sim.observer.Messages()[0].find("300 characters"), std::string::npos);
    EXPECT_TRUE(sim.target->SeenCommands().empty());
    EXPECT_TRUE(sim.target->Flash() == before);

    WriteId("TX_Zarn_Can_V1020.bin", std::string(239, 'N'));  // the longest that fits
    EXPECT_EQ(sim.session.m_outcome, Outcome::Done);
    EXPECT_EQ(NameInRecord(sim.target->Flash()), std::string(239, 'N'));
}

// Makes the given occurrence of one sub-command fail. Occurrences are counted per sub-command, so
// the second read is number 2 however many other commands came before it.
struct WriteFailure {
    std::uint8_t subCommand;
    int occurrence;
    const char* message;
    // The old name survives until the block erase succeeds, the block is blank until the writes
    // are through, and the new name is in place once just the read-back remains.
    enum Record { Kept, Erased, Rewritten } record;
    bool refusesTheUpgrade;  // nothing could be checked: the sequence must not go on to the code
};

TEST(IdentityWriteFailures, EachFailingCommandHasItsMessage)
{
    // The order behind the numbers is address, read, address, erase, address, four writes,
    // address, read. The third address thus fails after the erase, which is why that row expects
    // an erased record although no write was tried.
    const WriteFailure cases[] = {
        {ibr::kSetAddress, 1, "Set Address FAILED", WriteFailure::Kept, true},
        {ibr::kRead, 1, "Read ID FAILED", WriteFailure::Kept, true},
        {ibr::kSetAddress, 2, "Set ID Address FAILED", WriteFailure::Kept, false},
        {ibr::kBlockErase, 1, "Chip ID Erase FAILED", WriteFailure::Kept, false},
        {ibr::kSetAddress, 3, "Set ID Address FAILED", WriteFailure::Erased, false},
        {ibr::kWrite, 1, "Write fail", WriteFailure::Erased, false},
        {ibr::kSetAddress, 4, "Read ID FAILED", WriteFailure::Rewritten, false},
        {ibr::kRead, 2, "Read ID FAILED", WriteFailure::Rewritten, false},
    };
    for (const WriteFailure& c : cases) {
        SCOPED_TRACE(c.message);
        SimTarget sim(Installed("TX_Zarn_Can_V1010.bin"));
        SimFaults faults;
        faults.failSubCommand = c.subCommand;
        faults.failCommand = c.occurrence;
        sim.target->SetFaults(faults);
        WriteIdentity(sim.session, WriteIdPlan{true, "TX_Zarn_Can_V1020.bin", "TX_Zarn_Can_V1020.bin"});
        EXPECT_EQ(sim.observer.Messages(), std::vector<std::string>{c.message});
        const auto flash = sim.target->Flash();
        switch (c.record) {
        case WriteFailure::Kept: EXPECT_EQ(NameInRecord(flash), "TX_Zarn_Can_V1010.bin"); break;
        case WriteFailure::Erased: EXPECT_EQ(Slice(flash, kRecord, 256), std::vector<std::uint8_t>(256, 0xFF)); break;
        case WriteFailure::Rewritten: EXPECT_EQ(NameInRecord(flash), "TX_Zarn_Can_V1020.bin"); break;
        }
        // Once the old record has been read and checked, a failure further on leaves the refusal
        // flag clear, even though the outcome is Failed.
        EXPECT_EQ(sim.session.g_bUpgradeRefused, c.refusesTheUpgrade);
        EXPECT_EQ(sim.session.m_outcome, Outcome::Failed);
        EXPECT_FALSE(sim.session.m_bBusy);
        EXPECT_FALSE(sim.observer.InputsHeld());
    }
}

TEST(IdentityWriteFailures, ARecordThatReadsBackDifferentlyIsAWriteFailure)
{
    SimTarget sim(Installed("TX_Zarn_Can_V1010.bin"));
    SimFaults faults;
    faults.flipInRead = 2;  // the read-back
    // The block's first 16 bytes are the head, so byte 20 is the fifth character of the name. The
    // flash itself is right; the comparison alone can notice the difference.
    faults.flipOffset = 20;
    sim.target->SetFaults(faults);
    WriteIdentity(sim.session, WriteIdPlan{true, "TX_Zarn_Can_V1020.bin", "TX_Zarn_Can_V1020.bin"});
    EXPECT_EQ(sim.observer.Messages(), std::vector<std::string>{"Write fail"});
    EXPECT_EQ(sim.session.m_outcome, Outcome::Failed);
}

TEST_F(IdentityTest, NoDeviceHandleForEachOperation)
{
    sim.session.ClearDevices();
    const auto writeId = [](TargetSession& session) {
        WriteIdentity(session, WriteIdPlan{true, "TX_Zarn_Can_V1020.bin", "x"});
    };
    // Wrapping all three in std::function gives the list a single element type; two function names
    // and a lambda would not deduce to one.
    for (const std::function<void(TargetSession&)>& operation :
         {std::function<void(TargetSession&)>(OnGetVersion), std::function<void(TargetSession&)>(OnReadIdHex),
          std::function<void(TargetSession&)>(writeId)}) {
        sim.observer.ClearEvents();
        // Cleared before each round, so that the -1 below must come from the operation just run
        // and not from the one before.
        g_nExitCode = 0;
        operation(sim.session);
        EXPECT_EQ(sim.observer.Messages(), std::vector<std::string>{"No Device Handle"});
        EXPECT_EQ(g_nExitCode, -1);
        EXPECT_EQ(sim.session.m_outcome, Outcome::NoTarget);
        EXPECT_TRUE(ControlsFreed());
    }
    EXPECT_TRUE(sim.SubCommands().empty());
    // The exit code is global and outlives the fixture. Setting it here gives later tests the same
    // value even if an expectation above failed.
    g_nExitCode = -1;
}

TEST(GetVersionTest, ShowsAtMostSeventeenCharacters)
{
    // The second name is exactly 17 characters long and passes whole; the third loses everything
    // after Q. For a regularly named image the cut falls right before the extension.
    for (const auto& [installed, shown] :
         std::vector<std::pair<std::string, std::string>>{{"TX_1", "TX_1"},
                                                          {"ABCDEFGHIJKLMNOPQ", "ABCDEFGHIJKLMNOPQ"},
                                                          {"ABCDEFGHIJKLMNOPQRSTUV", "ABCDEFGHIJKLMNOPQ"},
                                                          {"TX_Zarn_Can_V1010.bin", "TX_Zarn_Can_V1010"}}) {
        SCOPED_TRACE(installed);
        SimTarget sim(Installed(installed));
        OnGetVersion(sim.session);
        // "Unknown" is posted before the read starts, so a name from an earlier device cannot stay
        // on show if the read fails.
        EXPECT_EQ(sim.observer.FactsOf(OperationFact::Installed), (std::vector<std::string>{"Unknown", shown}));
        EXPECT_EQ(SeenLog(sim.target->SeenCommands()).AddressesSet(), Lengths{0x40040000});
        // The 64 bytes cover the head and 48 bytes of the name, more than the 17 characters shown.
        EXPECT_EQ(SeenLog(sim.target->SeenCommands()).Lengths(ibr::kRead), Lengths{64});
        EXPECT_EQ(sim.session.m_outcome, Outcome::Done);
    }
}

TEST_F(IdentityTest, FailedReadsLeaveUnknownAndResetTheProgress)
{
    SimFaults faults;
    faults.failSubCommand = ibr::kRead;
    faults.failCommand = 1;
    sim.target->SetFaults(faults);
    OnGetVersion(sim.session);
    EXPECT_EQ(sim.observer.FactsOf(OperationFact::Installed), std::vector<std::string>{"Unknown"});
    EXPECT_EQ(sim.observer.Messages(), std::vector<std::string>{"Read ID FAILED"});
    EXPECT_EQ(sim.observer.ProgressValues(), std::vector<int>{0});

    sim.observer.ClearEvents();
    faults.failSubCommand = ibr::kSetAddress;
    // Setting the faults again restarts the occurrence count: the address sent by the version read
    // above does not count, and the next one fails.
    sim.target->SetFaults(faults);
    OnReadIdHex(sim.session);
    EXPECT_EQ(sim.observer.Messages(), std::vector<std::string>{"Set Address FAILED"});
    EXPECT_EQ(sim.observer.ProgressValues(), std::vector<int>{0});
    EXPECT_TRUE(sim.observer.FactsOf(OperationFact::IdentityHex).empty());
    EXPECT_TRUE(ControlsFreed());
}

// A record read that moved fewer bytes than asked is a failed read: its end would be whatever the
// buffer held, and the checks and the rewrite would take it for the record.
TEST_F(IdentityTest, ShortRecordReadsAreFailedReads)
{
    SimFaults faults;
    faults.shortSubCommand = ibr::kRead;
    faults.shortCommand = 1;
    // The block read asks for 65536 bytes and gets 65336. The missing part is at the block's far
    // end, yet the read is still refused, because the rewrite would put those bytes back.
    faults.missingBytes = 200;
    sim.target->SetFaults(faults);
    const std::vector<std::uint8_t> before = sim.target->Flash();
    WriteId("TX_Zarn_Can_V1020.bin", "TX_Zarn_Can_V1020.bin");
    EXPECT_EQ(sim.observer.Messages(), std::vector<std::string>{"Read ID FAILED"});
    EXPECT_EQ(Seen().Count(ibr::kBlockErase), 0u);
    EXPECT_EQ(sim.target->Flash(), before);
    EXPECT_EQ(sim.session.m_outcome, Outcome::Failed);
    EXPECT_NE(sim.trace.All().find("Short transfer: 65336 of 65536 bytes arrived (residual 200)\n"), std::string::npos);

    // A single missing byte of the 64 is enough, although the 17 characters to be shown have
    // arrived.
    faults.missingBytes = 1;
    sim.target->SetFaults(faults);
    sim.observer.ClearEvents();
    OnGetVersion(sim.session);
    EXPECT_EQ(sim.observer.FactsOf(OperationFact::Installed), std::vector<std::string>{"Unknown"});
    EXPECT_EQ(sim.observer.Messages(), std::vector<std::string>{"Read ID FAILED"});
}

TEST_F(IdentityTest, ReadIdHexShowsTwentyBytesAsUpperCaseDigits)
{
    // The zero byte must not end the text, and 0x0A must keep its leading zero. Twenty bytes give
    // 40 digits, counted from the head of the record and not from the name.
    std::vector<std::uint8_t> head{0x54, 0x58, 0x00, 0x0A, 0xFF, 0xC3};
    head.resize(20, 0x7E);
    sim.target->SetFlash(kRecord, head);
    OnReadIdHex(sim.session);
    EXPECT_EQ(sim.observer.FactsOf(OperationFact::IdentityHex),
              std::vector<std::string>{"5458000AFFC37E7E7E7E7E7E7E7E7E7E7E7E7E7E"});
    EXPECT_EQ(Seen().Lengths(ibr::kRead), Lengths{20});
}

TEST_F(IdentityTest, VersionTimerWaitsBehindTheRunningJobAndIsSkippedWhileBusy)
{
    {
        // Holds the worker, so that the first timer call can queue its read but not run it. The
        // checks after this scope need that read to have finished when the scope ends.
        JobBlocker running(sim.session);
        EXPECT_TRUE(OnVersionTimer(sim.session));
        EXPECT_FALSE(OnVersionTimer(sim.session)) << "a read already waits";
        EXPECT_TRUE(sim.SubCommands().empty()) << "nothing is sent while another job runs";
    }
    EXPECT_EQ(sim.observer.FactsOf(OperationFact::Installed).back(), "TX_Zarn_Can_V1010");
    // Two timer calls led to one read: the second was dropped and not queued behind the first.
    EXPECT_EQ(Seen().Count(ibr::kRead), 1u);

    sim.target->ClearSeenCommands();
    sim.session.m_bBusy = true;
    EXPECT_FALSE(OnVersionTimer(sim.session));
    // Waiting first gives a wrongly queued read the time to run, so the empty command list proves
    // that none was queued.
    sim.session.WaitForJobs();
    EXPECT_TRUE(sim.SubCommands().empty());
    EXPECT_TRUE(sim.session.m_bBusy);  // someone else's busy flag is left alone
}

}  // namespace
