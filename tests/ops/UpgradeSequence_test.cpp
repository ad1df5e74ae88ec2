/*
 * Runs whole firmware upgrades against a simulated transmitter and checks what reaches its flash,
 * which commands it saw and what the user is told. A test fills the fixture's request through the
 * Select helpers, sets faults or queues an answer, and calls Upgrade, which has the request
 * checked and runs the resulting plan on the session. Results are read from the target's flash and
 * command list, the observer's events and the session's outcome and report. Request, flash and
 * faults last for the whole test, so a loop over cases must set anew what a case depends on.
 */
#include "ops/FirmwareIdentity.h"
#include "ops/UpgradePlan.h"
#include "ops/UpgradeSequence.h"
#include "session/SleepInhibitor.h"
#include "tests/ops/OpsFixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

namespace {

// Offset from the start of the flash, not a device address. It is the start of a 64 KiB block, so
// a code image that stays below 0x40000 shares no block with the record.
constexpr std::size_t kIdRecord = 0x40000;

// The name starts 16 bytes into the record and is read as a C string, so the flash copy must reach
// past that point and hold a terminating zero. The result is a copy and does not depend on the
// vector afterwards.
std::string InstalledName(const std::vector<std::uint8_t>& flash)
{
    return reinterpret_cast<const char*>(&flash[kIdRecord + 16]);
}

struct UpgradeSequenceTest : OpsTest {
    // The base and the members, request included, are initialised before this body runs, so
    // SelectImage can fill the request here. The default image of 100,000 bytes (0x186A0) ends
    // below the identity record at 0x40000, and its V1010 is newer than the V1000 the simulated
    // device starts with, so it is no downgrade.
    UpgradeSequenceTest() : OpsTest(LoaderRunning()) { SelectImage("TX_Zarn_Can_V1010.bin", MakeSampleImage(100'000)); }

    // Keeps the bytes for comparison with the flash and uses the file name as the identity text
    // too. This is why InstalledName gives the full name, .bin included, after a successful
    // upgrade.
    void SelectImage(const std::string& name, std::vector<std::uint8_t> bytes)
    {
        image = std::move(bytes);
        const std::string path = WriteFile(name, image);
        request.image = path;
        request.idText = name;
    }
    // The address enters the request as bare hexadecimal text: 0x100000 becomes "100000". It is an
    // offset into the flash, and the tests look for the bytes at that same index.
    void SelectData(std::uint32_t address, std::vector<std::uint8_t> bytes)
    {
        data = std::move(bytes);
        request.dataFile = WriteFile("data.bin", data);
        char text[16];
        std::snprintf(text, sizeof text, "%X", address);
        request.dataAddress = text;
    }
    // Both texts are hexadecimal. The offset is the first parameter here, while Serial takes the
    // number first, so the two change places in the braces.
    void SelectSerial(const std::string& offset, const std::string& number)
    {
        request.serial = UpgradeRequest::Serial{number, offset};
    }
    // The request checked, as every front end has it checked, and its plan run.
    void Upgrade()
    {
        // The ASSERT below returns from Upgrade alone, not from the test that called it: after a
        // refused check the failure is recorded and the test goes on with the session as it was. A
        // test that expects the check itself to refuse calls CheckUpgradeRequest directly.
        const CheckedUpgrade checked = CheckUpgradeRequest(request);
        ASSERT_TRUE(checked.plan) << checked.refusal.message;
        UpgradeFirmware(sim.session, *checked.plan);
    }
    // The state an ended sequence has to leave behind, after success, refusal and failure alike,
    // so that the next one can start.
    void ExpectReleased()
    {
        EXPECT_FALSE(sim.session.m_bBusy);
        EXPECT_TRUE(sim.observer.StartsAllowed());
        EXPECT_FALSE(sim.observer.InputsHeld());
    }

    // The simulated target already runs the loader, so the request carries none.
    UpgradeRequest request = [] {
        UpgradeRequest loaderRuns;
        loaderRuns.loader.reset();
        return loaderRuns;
    }();
    // The bytes last put into the image and data files, kept as the expected contents of the
    // flash.
    std::vector<std::uint8_t> image;
    std::vector<std::uint8_t> data;
};

TEST_F(UpgradeSequenceTest, ProgramsCodeDataAndSerialThenAdvancesTheNumber)
{
    SelectData(0x100000, MakeSampleImage(5000, 77));
    SelectSerial("1F0000", "00FF");
    Upgrade();

    const std::vector<std::uint8_t> flash = sim.target->Flash();
    EXPECT_EQ(Slice(flash, 0, image.size()), image);
    EXPECT_EQ(Slice(flash, 0x100000, data.size()), data);
    // 0x000000FF is stored in four bytes, lowest first. The next number is 0xFF + 1 = 0x100, shown
    // as "100": the leading zeros of "00FF" are not carried over.
    EXPECT_EQ(Slice(flash, 0x1F0000, 4), (std::vector<std::uint8_t>{0xFF, 0, 0, 0}));
    EXPECT_EQ(InstalledName(flash), "TX_Zarn_Can_V1010.bin");
    EXPECT_EQ(sim.observer.FactText(OperationFact::NextSerialNumber), "100");
    EXPECT_EQ(sim.observer.StepText(), "Complete!");
    EXPECT_TRUE(sim.observer.Messages().empty());
    EXPECT_EQ(sim.session.m_outcome, Outcome::Done);
    EXPECT_EQ(sim.observer.VersionChecks(), 1);
    ExpectReleased();
}

TEST_F(UpgradeSequenceTest, ARefusedImageSkipsTheCodeButNotDataOrSerial)
{
    // 70,000 bytes are 0x11170, so this image would reach into the second 64 KiB block; the
    // comparison below relies on that.
    SelectImage("TX_Zarn_Can_V0990.bin", MakeSampleImage(70'000));  // older than V1000: a downgrade
    SelectData(0x100000, MakeSampleImage(300, 5));
    SelectSerial("30", "12345678");
    const std::vector<std::uint8_t> before = sim.target->Flash();
    sim.observer.AnswerNext(false);  // Cancel the downgrade
    Upgrade();

    const std::vector<std::uint8_t> flash = sim.target->Flash();
    EXPECT_EQ(sim.observer.Questions().size(), 1u);
    // Only the second block is compared, because the serial number at 0x30 changes the first one.
    // Had the image been written, its bytes from 0x10000 to 0x1116F would show here.
    EXPECT_EQ(Slice(flash, 0x10000, 0x10000), Slice(before, 0x10000, 0x10000)) << "code image untouched";
    EXPECT_EQ(InstalledName(flash), "TX_Zarn_Can_V1000.bin");
    EXPECT_EQ(Slice(flash, 0x100000, data.size()), data);
    EXPECT_EQ(Slice(flash, 0x30, 4), (std::vector<std::uint8_t>{0x78, 0x56, 0x34, 0x12}));
    EXPECT_EQ(sim.observer.FactText(OperationFact::NextSerialNumber), "12345679");
    // The declined image decides the outcome, although data and serial number were written; the
    // step text tells the user about those.
    EXPECT_EQ(sim.session.m_outcome, Outcome::Refused);
    EXPECT_EQ(sim.observer.StepText(), "Cancelled: only the data image and the serial number were written");
    ExpectReleased();
}

// Without the code the identity record stays as it is (it names the code that runs); only what
// was asked for is written.
TEST_F(UpgradeSequenceTest, WithoutTheCodeTheIdentityRecordStaysAsItIs)
{
    request.programCode = false;
    SelectData(0x100000, MakeSampleImage(5000, 77));
    const std::vector<std::uint8_t> before = sim.target->Flash();
    Upgrade();
    const std::vector<std::uint8_t> flash = sim.target->Flash();
    // Up to 0x50000 the range takes in the code area and the whole 64 KiB block that begins with
    // the identity record at 0x40000.
    EXPECT_EQ(Slice(flash, 0, 0x50000), Slice(before, 0, 0x50000)) << "code and identity record untouched";
    EXPECT_EQ(InstalledName(flash), "TX_Zarn_Can_V1000.bin");
    EXPECT_EQ(Slice(flash, 0x100000, data.size()), data);
    EXPECT_EQ(sim.session.m_report.Get().written, std::vector<std::string>{"the data image"});
    EXPECT_EQ(sim.observer.StepText(), "Complete!");
    EXPECT_EQ(sim.session.m_outcome, Outcome::Done);
}

// The data image's and the serial number's places belong to the image's kind of device: Cancel on
// the device-type question writes nothing at all.
TEST_F(UpgradeSequenceTest, CancelOnTheDeviceTypeQuestionWritesNothingAtAll)
{
    const std::string other = "QX_Othr_Can_V1000.bin";
    std::vector<std::uint8_t> name(other.begin(), other.end());
    // The record's text ends at a zero byte, so the planted name brings its own.
    name.push_back(0);
    sim.target->SetFlash(kIdRecord + 16, name);
    SelectData(0x100000, MakeSampleImage(5000, 77));
    SelectSerial("1F0000", "00FF");
    const std::vector<std::uint8_t> before = sim.target->Flash();
    sim.observer.AnswerNext(false);
    Upgrade();
    EXPECT_EQ(sim.observer.Questions().size(), 1u);
    EXPECT_TRUE(sim.target->Flash() == before);
    // An erase followed by writing the same bytes back would leave the flash equal; the count
    // rules that out.
    EXPECT_EQ(Seen().Count(ibr::kBlockErase), 0u);
    EXPECT_EQ(sim.session.m_outcome, Outcome::Refused);
    EXPECT_EQ(sim.observer.StepText(), "Cancelled: nothing was written");
    EXPECT_TRUE(sim.observer.FactsOf(OperationFact::NextSerialNumber).empty()) << "no next serial number";
    ExpectReleased();
}

// CheckUpgradeRequest sees the request but not the session, so both offsets get a plan. The size
// held by the session is compared only when the plan runs.
TEST_F(UpgradeSequenceTest, SerialOffsetIsCheckedAgainstAKnownFlashSizeOnly)
{
    // A flash of 0x100000 bytes ends at offset 0xFFFFF, so 0x100000 is the first offset outside
    // it. The refusal has to come before a single command is sent.
    SelectSerial("100000", "1");
    sim.session.m_strFlashSize = "100000";
    Upgrade();
    EXPECT_EQ(sim.observer.Warnings().size(), 1u);
    EXPECT_EQ(sim.session.m_outcome, Outcome::Refused);
    EXPECT_TRUE(sim.target->SeenCommands().empty());
    ExpectReleased();

    // The chip reports no size: the offset is taken as it is (and the burn writes it).
    SelectSerial("1FFFF0", "1");
    sim.session.m_strFlashSize = "";
    Upgrade();
    EXPECT_EQ(sim.session.m_outcome, Outcome::Done);
    EXPECT_EQ(Slice(sim.target->Flash(), 0x1FFFF0, 4), (std::vector<std::uint8_t>{1, 0, 0, 0}));
}

// One session and one target go through four broken upgrades in a row, so a state left over from
// one would show in the next. The last run, without faults, must still produce the complete image.
TEST_F(UpgradeSequenceTest, EveryEarlyEndLeavesANewSequencePossible)
{
    // nth counts the commands with this sub-command, not commands overall.
    struct Case {
        std::uint8_t subCommand;
        int nth;
    };
    SelectSerial("1F0010", "1");
    // The identity record comes first in the sequence: erase 1 is the record's, write 2 is the
    // first after the record's own, and read 3 follows the record's read and read-back. Write 1 is
    // not among the cases, because its failure would leave the record erased for the next round.
    for (const Case& c : {Case{ibr::kBlockErase, 1}, Case{ibr::kWrite, 2}, Case{ibr::kRead, 3}, Case{ibr::kWrite, 9}}) {
        SimFaults faults;
        faults.failCommand = c.nth;
        faults.failSubCommand = c.subCommand;
        sim.target->SetFaults(faults);
        Upgrade();
        EXPECT_EQ(sim.session.m_outcome, Outcome::Failed) << int(c.subCommand) << " #" << c.nth;
        ExpectReleased();
    }
    sim.target->SetFaults({});
    Upgrade();
    EXPECT_EQ(sim.session.m_outcome, Outcome::Done);
    EXPECT_EQ(Slice(sim.target->Flash(), 0, image.size()), image);
}

// Without the identity record there is nothing to check the image against: nothing is erased.
// After its erase, a failure of the step stops the upgrade where it is.
TEST_F(UpgradeSequenceTest, AFailingIdentityStepStopsTheUpgrade)
{
    struct Case {
        const char* what;
        SimFaults faults;
        // Serves as the expected number of writes too: without an erase nothing is written, and
        // with one erase only the record's single write is sent, which counts even when it fails.
        std::size_t erases;  // blocks erased before it stopped
        std::string message;
    };
    const auto fail = [](std::uint8_t sub, int nth) {
        SimFaults faults;
        faults.failSubCommand = sub;
        faults.failCommand = nth;
        return faults;
    };
    // A short reply and a disowned one are separate faults from a failed read, yet they must end
    // in the same message and before the erase.
    SimFaults shortRead;
    shortRead.shortSubCommand = ibr::kRead;
    shortRead.shortCommand = 1;
    SimFaults disowned;
    disowned.disownSubCommand = ibr::kRead;
    disowned.disownCommand = 1;
    SimFaults differs;
    // Read 1 fetches the record before the erase and read 2 checks it after the write, so this
    // difference turns up only once the block has been erased.
    differs.flipInRead = 2;  // the record's read-back
    differs.flipOffset = 40;
    // The order counts, because the flash is kept from case to case: after the failing write there
    // is no record left for a later case to check against.
    const Case cases[] = {
        {"its address cannot be set", fail(ibr::kSetAddress, 1), 0, "Set Address FAILED"},
        {"its read fails", fail(ibr::kRead, 1), 0, "Read ID FAILED"},
        {"its read comes back short", shortRead, 0, "Read ID FAILED"},
        {"its read is disowned", disowned, 0, "Read ID FAILED"},
        {"it reads back differently", differs, 1, "Write fail"},
        {"its write fails", fail(ibr::kWrite, 1), 1, "Write fail"},  // last: it leaves the record erased
    };
    // Data is selected so that the write count can show it was not reached. A declined image still
    // lets the data through; a failed identity step ends everything.
    SelectData(0x100000, MakeSampleImage(3000, 5));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sim.target->SetFaults(c.faults);
        // Commands and events pile up over the cases; without clearing both, the counts and the
        // single expected message would include earlier rounds.
        sim.target->ClearSeenCommands();
        sim.observer.ClearEvents();
        Upgrade();
        EXPECT_EQ(Seen().Count(ibr::kBlockErase), c.erases);
        EXPECT_EQ(Seen().Count(ibr::kWrite), c.erases) << "nothing of the code or the data";
        EXPECT_EQ(sim.observer.Messages(), std::vector<std::string>{c.message});
        EXPECT_EQ(sim.observer.StepText(), c.message);
        EXPECT_EQ(sim.session.m_outcome, Outcome::Failed);
        ExpectReleased();
    }
}

// Every range is checked before the first command: a refused request has no plan to run.
TEST_F(UpgradeSequenceTest, ARequestWithARangeOutOfPlaceHasNoPlan)
{
    struct Case {
        const char* what;
        std::function<void(UpgradeSequenceTest&)> select;
        std::string mention;
    };
    // The numbers behind the cases: the flash starts at device address 0x40000000, and adding
    // 0xC0000010 gives 0x100000010, which is 0x10 in 32 bits. Data of 5,000 bytes from 0x1FFF00
    // would end at 0x201288. An image of 300,000 bytes (0x493E0) runs over the record at 0x40000.
    // Four serial bytes from 0x2FFFE end at 0x30002, across the block boundary at 0x30000.
    const Case cases[] = {
        {"serial offset that wraps into SRAM",
         [](UpgradeSequenceTest& t) {
             t.request.programCode = false;
             t.SelectSerial("C0000010", "12345678");
         },
         "0xC0000010"},
        {"data image past the flash's end",
         [](UpgradeSequenceTest& t) { t.SelectData(0x1FFF00, MakeSampleImage(5000, 3)); }, "0x1FFF00"},
        {"code image over the identity record",
         [](UpgradeSequenceTest& t) { t.SelectImage("TX_Zarn_Can_V1020.bin", MakeSampleImage(300'000)); },
         "overwrite the identity record"},
        {"serial number across its block's end", [](UpgradeSequenceTest& t) { t.SelectSerial("2FFFE", "1"); },
         "64 KiB flash block"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The first case turns the code off and others add data or a serial number, so each round
        // starts again from a request that would pass.
        request.programCode = true;
        request.dataFile.reset();
        request.serial.reset();
        SelectImage("TX_Zarn_Can_V1010.bin", MakeSampleImage(100'000));
        c.select(*this);
        const CheckedUpgrade checked = CheckUpgradeRequest(request);
        ASSERT_FALSE(checked.plan);
        EXPECT_NE(checked.refusal.message.find(c.mention), std::string::npos) << checked.refusal.message;
        EXPECT_EQ(checked.refusal.outcome, Outcome::Refused);
    }
}

// The same length is refused in the test above, where the ID check is on. With the check off the
// image covers the record's place itself, and comparing the whole image shows that no separate
// record was written over it.
TEST_F(UpgradeSequenceTest, WithoutTheIdCheckALongImageBringsItsOwnIdentityRecord)
{
    SelectImage("TX_Zarn_Can_V1020.bin", MakeSampleImage(300'000, 11));
    request.checkId = false;
    Upgrade();
    EXPECT_EQ(Slice(sim.target->Flash(), 0, image.size()), image);
    EXPECT_TRUE(sim.observer.Messages().empty());
    EXPECT_EQ(sim.observer.StepText(), "Complete!");
    EXPECT_EQ(sim.session.m_outcome, Outcome::Done);
}

TEST_F(UpgradeSequenceTest, EndingTextsTellWhatHappened)
{
    struct Case {
        const char* what;
        std::function<void(UpgradeSequenceTest&)> arrange;
        std::string ending;
        Outcome outcome;
        // Empty by default, so a case that lists no warnings expects none.
        std::vector<std::string> warnings = {};
    };
    const Case cases[] = {
        {"a downgrade answered Cancel",
         [](UpgradeSequenceTest& t) {
             t.SelectImage("TX_Zarn_Can_V0990.bin", MakeSampleImage(70'000));
             t.sim.observer.AnswerNext(false);
         },
         "Cancelled: nothing was written", Outcome::Refused},
        {"the code image read back differs",
         [](UpgradeSequenceTest& t) {
             SimFaults faults;
             faults.flipInRead = 3;  // the identity record, its read-back, then the code
             t.sim.target->SetFaults(faults);
         },
         "Compare Error!!", Outcome::Failed},
        {"the data image read back differs",
         [](UpgradeSequenceTest& t) {
             t.SelectData(0x100000, MakeSampleImage(3000, 5));
             SimFaults faults;
             // The count is 1 + 1 + 3 + 1 + 1 = 7. The three code reads go with the 100,000-byte
             // image, so another image size can move the data's read to a different number.
             faults.flipInRead =
                 7;  // record, its read-back, code (two chunks and the page's filler), the data's block, the data
             t.sim.target->SetFaults(faults);
         },
         "Data Compare fail", Outcome::Failed},
        {"the code image's read-back is short",
         [](UpgradeSequenceTest& t) {
             SimFaults faults;
             faults.shortCommand = 3;  // after the identity record and its read-back
             faults.shortSubCommand = ibr::kRead;
             t.sim.target->SetFaults(faults);
         },
         "Read FAILED", Outcome::Failed},
        {"an erase status that fails once, then verifies",
         [](UpgradeSequenceTest& t) {
             SimFaults faults;
             // A failed poll is not final: it is kept as a warning, and the read-back that matches
             // lets the upgrade end as Done.
             faults.failSubCommand = ibr::kGetStatus;
             faults.failCommand = 3;  // a poll of the code image's first block
             t.sim.target->SetFaults(faults);
         },
         "Complete!",
         Outcome::Done,
         {"Get Status FAILED"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        request.dataFile.reset();
        SelectImage("TX_Zarn_Can_V1010.bin", MakeSampleImage(100'000));
        sim.target->SetFaults({});
        c.arrange(*this);
        // This comes after arrange, so the answer queued by the first case has to survive the
        // clearing; only events already noted go.
        sim.observer.ClearEvents();
        Upgrade();
        EXPECT_EQ(sim.observer.StepText(), c.ending);
        EXPECT_EQ(sim.session.m_outcome, c.outcome);
        EXPECT_EQ(sim.session.m_report.Get().warnings, c.warnings);
        if (c.outcome != Outcome::Done) {
            // The last step text would not reveal a "Complete!" that was shown too early and then
            // replaced, so the whole list is searched.
            const auto texts = sim.observer.Steps();
            EXPECT_EQ(std::count(texts.begin(), texts.end(), "Complete!"), 0);
        }
        ExpectReleased();
    }
}

TEST_F(UpgradeSequenceTest, TheVersionTimerSendsNothingWhileTheSequenceRuns)
{
    std::vector<bool> timerRan;
    std::size_t commandsBefore = 0;
    std::size_t commandsAfter = 0;
    // Every pause of the sequence is a moment the timer could fire on the user-interface thread.
    sim.clock.OnSleep([&](Clock::TimePoint) {
        commandsBefore = sim.target->SeenCommands().size();
        // The timer's call is made from a second thread while the sequence waits in its pause. The
        // join makes sure the call has returned before the commands are counted again, and it
        // keeps access to timerRan in order.
        std::thread userInterface([&] { timerRan.push_back(OnVersionTimer(sim.session)); });
        userInterface.join();
        commandsAfter = sim.target->SeenCommands().size();
        EXPECT_EQ(commandsAfter, commandsBefore);
    });
    Upgrade();
    // The hook refers to local variables and would fire the timer again if the read below pauses,
    // so it is removed first.
    sim.clock.OnSleep(nullptr);
    // If the sequence had made no pause, the count of zero below would prove nothing.
    ASSERT_FALSE(timerRan.empty());
    EXPECT_EQ(std::count(timerRan.begin(), timerRan.end(), true), 0);
    EXPECT_TRUE(OnVersionTimer(sim.session)) << "once the sequence ended, the read runs";
    // The read runs as a job, so its fact is certain only after this wait. The observer gets the
    // name without the .bin that the record holds.
    sim.session.WaitForJobs();
    EXPECT_EQ(sim.observer.FactText(OperationFact::Installed), "TX_Zarn_Can_V1010");
}

// Notes, in commands the target had seen, when the system was asked to hold off sleep and when
// it was let go.
class RecordingInhibitor final : public SleepInhibitor {
public:
    explicit RecordingInhibitor(SimulatedTransmitter& target) : m_target(target) {}
    // The number of commands seen so far is also the index of the next one, so a test can compare
    // it directly with a position in the command list.
    bool Acquire() override
    {
        acquiredAt.push_back(m_target.SeenCommands().size());
        return true;
    }
    void Release() override { releasedAt.push_back(m_target.SeenCommands().size()); }

    std::vector<std::size_t> acquiredAt;
    std::vector<std::size_t> releasedAt;

private:
    SimulatedTransmitter& m_target;
};

// From the identity record's erase to the last comparison of the serial step, nothing may stop the
// upgrade; before and after, anything may.
TEST_F(UpgradeSequenceTest, TheWriteWindowSpansFromTheFirstEraseToTheLastComparison)
{
    SelectData(0x100000, MakeSampleImage(5000, 77));
    SelectSerial("1F0000", "00FF");
    RecordingInhibitor inhibitor(*sim.target);
    sim.session.Guard().SetInhibitor(&inhibitor);
    // Turns false at the first pause that finds stopping barred, and stays false. Pauses outside
    // the window leave it unchanged, so the test asks for one barred pause, not for all of them to
    // be.
    bool mayStopWhileErasing = true;
    sim.clock.OnSleep(
        [&](Clock::TimePoint) { mayStopWhileErasing = mayStopWhileErasing && sim.session.Guard().MayStopNow(); });

    Upgrade();
    sim.clock.OnSleep(nullptr);

    ASSERT_EQ(sim.session.m_outcome, Outcome::Done);
    const auto seen = sim.target->SeenCommands();
    ASSERT_EQ(inhibitor.acquiredAt.size(), 1u) << "one window for the whole sequence";
    ASSERT_EQ(inhibitor.releasedAt.size(), 1u);
    std::size_t firstErase = 0;
    while (firstErase < seen.size() && seen[firstErase].SubCommand() != ibr::kBlockErase)
        ++firstErase;
    // If five commands had been seen at the acquire, the next one has index 5; equality therefore
    // means that no other command came between the acquire and the erase.
    EXPECT_EQ(inhibitor.acquiredAt[0], firstErase) << "taken right before the first erase";
    // Ends one past the index of the last read, which is the number of commands seen once that
    // read was sent.
    std::size_t lastRead = seen.size();
    while (lastRead > 0 && seen[lastRead - 1].SubCommand() != ibr::kRead)
        --lastRead;
    EXPECT_GE(inhibitor.releasedAt[0], lastRead) << "given back only after the last read-back";
    EXPECT_FALSE(mayStopWhileErasing);
    EXPECT_TRUE(sim.session.Guard().MayStopNow());
}

TEST_F(UpgradeSequenceTest, TheWriteWindowClosesAfterAFailureAndNeverOpensForARefusalOrAReadOnlyJob)
{
    RecordingInhibitor inhibitor(*sim.target);
    sim.session.Guard().SetInhibitor(&inhibitor);

    SimFaults faults;
    // Write 3 comes after the identity record's erase and write, so the window is already open
    // when it fails.
    faults.failCommand = 3;
    faults.failSubCommand = ibr::kWrite;
    sim.target->SetFaults(faults);
    Upgrade();
    sim.target->SetFaults({});
    EXPECT_EQ(sim.session.m_outcome, Outcome::Failed);
    EXPECT_EQ(inhibitor.acquiredAt.size(), 1u);
    EXPECT_EQ(inhibitor.releasedAt.size(), 1u);
    EXPECT_TRUE(sim.session.Guard().MayStopNow());

    // The answer must be queued before the upgrade that asks. The planted V9999 makes the V1010
    // image a downgrade, and the zero after it cuts off the .bin left from the longer name.
    sim.observer.AnswerNext(false);
    sim.target->SetFlash(kIdRecord + 16, std::vector<std::uint8_t>{'T', 'X', '_', 'Z', 'a', 'r', 'n', '_', 'C', 'a',
                                                                   'n', '_', 'V', '9', '9', '9', '9', 0});
    Upgrade();  // a downgrade, answered Cancel
    EXPECT_EQ(sim.session.m_outcome, Outcome::Refused);
    OnGetVersion(sim.session);
    OnReadIdHex(sim.session);
    // The count was already 1 after the failure; still 1 means that the refusal, the version read
    // and the ID read opened no window.
    EXPECT_EQ(inhibitor.acquiredAt.size(), 1u) << "nothing changed the flash since the failure";
    EXPECT_TRUE(sim.session.Guard().MayStopNow());
}

}  // namespace
