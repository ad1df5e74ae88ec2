/*
 * Follows the two phases that program the flash, one for the code image and one for the data
 * image, command by command against a simulated loader. Both wait for the loader, erase 64 KiB
 * blocks, write chunks of up to 16384 bytes, ask for the final status and read everything back.
 * They differ in what they do with bytes outside the image: the code phase pads its last page with
 * zeros, while the data phase first reads the blocks it shares with other content and writes that
 * content back. The code phase returns a PhaseResult for the sequence that called it; the data
 * phase is judged by the session's outcome and frees the controls itself. Time comes from a
 * simulated clock, so long waits cost nothing and can be counted.
 */
#include "ops/FlashProgramming.h"
#include "session/Format.h"
#include "tests/ops/OpsFixture.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using namespace std::chrono_literals;
using Kind = ObserverEvent::Kind;
using Lengths = std::vector<std::uint32_t>;

constexpr std::size_t kBlock = 65536;

struct CodePhaseTest : OpsTest {
    CodePhaseTest() : OpsTest(LoaderRunning()) {}

    // Events are cleared after the file has been set, so the observer's record starts with the
    // phase itself. The image is kept for comparison with the flash.
    PhaseResult Program(std::size_t size, std::uint32_t seed = 7)
    {
        image = MakeSampleImage(size, seed);
        sim.session.SetCodeFile(WriteFile("code.bin", image), "code.bin");
        sim.observer.ClearEvents();
        return ProgramCodeImage(sim.session, sim.session.CopyPaths());
    }
    // Progress positions set while the blocks were erased (before the first write).
    std::vector<int> EraseProgress()
    {
        std::vector<int> values;
        bool erasing = false;
        for (const auto& event : sim.observer.Events()) {
            // Any other step text ends the erase, so the progress values of the writing and the
            // comparison are left out.
            if (event.kind == Kind::Step)
                erasing = event.text == "Block Erasing ...";
            else if (erasing && event.kind == Kind::Progress)
                values.push_back(event.value);
        }
        return values;
    }

    std::vector<std::uint8_t> image;
};

// The device takes the last write short by a few bytes of the page's zero filler: the write failed,
// whatever the read-back of the image's own bytes would say.
TEST_F(CodePhaseTest, AWriteTheDeviceDidNotTakeWholeIsAFailedWrite)
{
    // The 3000 bytes are padded with 72 zeros to twelve pages of 256. Losing 8 of the 3072 costs
    // filler alone; a comparison limited to the image would pass.
    SimFaults faults;
    faults.shortWrite = 2;  // the last of 16384 + 3000 bytes, sent as 3072
    faults.missingBytes = 8;
    sim.target->SetFaults(faults);
    EXPECT_EQ(Program(16384 + 3000), PhaseResult::Abort);
    EXPECT_EQ(sim.observer.Messages(), std::vector<std::string>{"Write fail"});
    EXPECT_EQ(sim.session.m_outcome, Outcome::Failed);
    EXPECT_NE(sim.trace.All().find("Short transfer: 3064 of 3072 bytes"), std::string::npos);
}

// The read-back covers what was written, the zero filler of the last page included.
TEST_F(CodePhaseTest, TheReadBackIncludesTheLastPagesFiller)
{
    EXPECT_EQ(Program(16384 + 3000), PhaseResult::Continue);
    // The image is read first and the 72 filler bytes in a read of their own.
    EXPECT_EQ(Seen().Lengths(ibr::kRead), (Lengths{16384 + 3000, 72}));
    EXPECT_EQ(Slice(sim.target->Flash(), 16384 + 3000, 72), std::vector<std::uint8_t>(72, 0));
}

TEST_F(CodePhaseTest, OneBlockImageIsErasedWrittenInFourChunksAndReadBackAtOnce)
{
    EXPECT_EQ(Program(kBlock), PhaseResult::Continue);
    const SeenLog seen = Seen();
    // After the erase the status is asked for three times: two busy answers and the one that ends
    // the wait. The address is set again before the writing and before the reading, so neither
    // depends on where the previous pass stopped.
    EXPECT_EQ(sim.SubCommands(),
              (std::vector<std::uint8_t>{ibr::kQueryReady, ibr::kSetAddress, ibr::kGetStatus, ibr::kBlockErase,
                                         ibr::kGetStatus, ibr::kGetStatus, ibr::kGetStatus, ibr::kSetAddress,
                                         ibr::kWrite, ibr::kWrite, ibr::kWrite, ibr::kWrite, ibr::kGetStatus,
                                         ibr::kSetAddress, ibr::kRead}));
    // The first address is the short form; writing and verifying use the long one.
    EXPECT_EQ(seen.Lengths(ibr::kSetAddress), (Lengths{8, 3583, 3583}));
    EXPECT_EQ(seen.AddressesSet(), (Lengths{0x40000000, 0x40000000, 0x40000000}));
    EXPECT_EQ(seen.Lengths(ibr::kWrite), Lengths(4, 16384));
    // A full block is read back in one command, though it was written in four.
    EXPECT_EQ(seen.Lengths(ibr::kRead), Lengths{65536});
    EXPECT_EQ(Slice(sim.target->Flash(), 0, kBlock), image);

    EXPECT_EQ(sim.observer.Steps(),
              (std::vector<std::string>{"Block Erasing ...", "SPI Flash Chip Erase...", "Write CODE to SPI Flash ...",
                                        "Write CODE to SPI Flash ...", "Write CODE to SPI Flash ...",
                                        "Write CODE to SPI Flash ...", "Data Compare..."}));
    // Each step starts at its own percentage: the erase, the write and the comparison at 0.
    EXPECT_EQ(sim.observer.ProgressValues(),
              (std::vector<int>{0, 100, 100, 100, 0, 25, 50, 75, 100, 100, 0, 100, 100}));
    // 50 ms after each busy answer, then 10 ms between the erase and the first write.
    EXPECT_EQ(sim.clock.Sleeps(), (std::vector<Clock::Duration>{50ms, 50ms, 10ms}));
    EXPECT_EQ(sim.observer.EventsOf(Kind::ExchangeFields).size(), 3u);
    EXPECT_TRUE(sim.observer.Messages().empty());
    // The code phase leaves the busy flag and the control lock to the sequence.
    EXPECT_TRUE(sim.observer.EventsOf(Kind::InputsLocked).empty());
    // Freeing the controls here would let the user start something else while later phases are
    // still to come.
    EXPECT_TRUE(sim.observer.EventsOf(Kind::StartAllowed).empty());
    EXPECT_EQ(sim.session.m_outcome, Outcome::Done);
}

TEST_F(CodePhaseTest, OneByteMoreErasesTwoBlocksAndEndsWithAPaddedPage)
{
    EXPECT_EQ(Program(kBlock + 1), PhaseResult::Continue);
    const SeenLog seen = Seen();
    EXPECT_EQ(seen.Count(ibr::kBlockErase), 2u);
    // The single byte left over is sent as a whole page of 256, one byte of image and 255 zeros.
    EXPECT_EQ(seen.Lengths(ibr::kWrite), (Lengths{16384, 16384, 16384, 16384, 256}));
    EXPECT_EQ(seen.Lengths(ibr::kRead), (Lengths{65536, 1, 255})) << "the page's filler is read back too";
    const auto flash = sim.target->Flash();
    EXPECT_EQ(Slice(flash, 0, image.size()), image);
    EXPECT_EQ(Slice(flash, kBlock + 1, 255), std::vector<std::uint8_t>(255, 0));
    // The first byte after the padded page still has the erased value, so the padding stops at the
    // page and does not fill the block.
    EXPECT_EQ(flash[kBlock + 256], 0xFF);
}

TEST_F(CodePhaseTest, EraseProgressForThreeBlocks)
{
    // The extra 100 bytes need a third block. One block of three is 33 percent, two are 66, both
    // rounded down.
    EXPECT_EQ(Program(2 * kBlock + 100), PhaseResult::Continue);
    // Each block: once after the erase and once per busy status (two here).
    EXPECT_EQ(EraseProgress(), (std::vector<int>{0, 33, 33, 33, 66, 66, 66, 100, 100, 100}));
}

TEST_F(CodePhaseTest, RejectedSignatureFinishesWithoutComparing)
{
    sim.target->SetRejectSignature(true);
    // The rejection shows in the final status after writing. There is no point in comparing then,
    // so no read is sent, and the phase ends with Finish, where a failed command would give Abort.
    EXPECT_EQ(Program(40000), PhaseResult::Finish);
    EXPECT_EQ(Seen().Count(ibr::kRead), 0u);
    EXPECT_EQ(sim.observer.Messages(),
              std::vector<std::string>{"Write data to SPI Flash failed!!!\nBecause signature is not match."});
    EXPECT_EQ(sim.observer.Progress(), 0);
    EXPECT_EQ(sim.session.m_outcome, Outcome::Failed);
}

TEST_F(CodePhaseTest, FlippedByteInTheReadBackFinishesWithCompareError)
{
    SimFaults faults;
    // The code phase keeps nothing, so its first read is already the read-back.
    faults.flipInRead = 1;
    faults.flipOffset = 1234;
    sim.target->SetFaults(faults);
    EXPECT_EQ(Program(40000), PhaseResult::Finish);
    EXPECT_EQ(sim.observer.Messages(), std::vector<std::string>{"Compare Error!!"});
    // The trace names the offset of the first differing byte.
    EXPECT_NE(sim.trace.All().find("Failed cont=1234\n"), std::string::npos);
}

TEST_F(CodePhaseTest, UnknownFinalStatusFinishes)
{
    SimConfig config = LoaderRunning();
    // Without busy answers the erase does not pause, which leaves the pause before writing as the
    // one moment the hook below runs.
    config.eraseBusyPolls = 0;
    SimTarget quick(config);
    quick.clock.OnSleep([&quick](Clock::TimePoint) {
        // The only pause is the one before writing: the erase is over, the final status is odd.
        SimFaults faults;
        // Set from the start, this status would be met by the polls of the erase and not by the
        // final query.
        faults.forcedStatus = 0x05;
        quick.target->SetFaults(faults);
    });
    quick.session.SetCodeFile(WriteFile("code.bin", MakeSampleImage(40000, 5)), "code.bin");
    EXPECT_EQ(ProgramCodeImage(quick.session, quick.session.CopyPaths()), PhaseResult::Finish);
    EXPECT_EQ(quick.observer.Messages(), std::vector<std::string>{"Write Data to SPI Flash Failed "});
    EXPECT_EQ(quick.observer.Steps().back(), "Get Unknown status");
    EXPECT_EQ(SeenLog(quick.target->SeenCommands()).Count(ibr::kRead), 0u);
}

TEST_F(CodePhaseTest, EraseStatusThatStaysBusyGivesUpAfterThirtySecondsAndGoesOn)
{
    SimConfig config = LoaderRunning();
    config.eraseBusyPolls = 0;
    SimTarget hanging(config);
    SimFaults busy;
    // The status never turns ready, so just the time limit can end the wait for a block.
    busy.stayBusy = true;
    hanging.target->SetFaults(busy);
    hanging.clock.OnSleep([&hanging](Clock::TimePoint) {
        // The 10 ms pause marks the change from erasing to writing. Until then the hook runs after
        // each 50 ms pause and does nothing.
        if (hanging.clock.Sleeps().back() == 10ms)
            hanging.target->SetFaults(SimFaults{});  // writing starts: the device answers again
    });
    image = MakeSampleImage(2 * kBlock, 4);
    hanging.session.SetCodeFile(WriteFile("code.bin", image), "code.bin");
    EXPECT_EQ(ProgramCodeImage(hanging.session, hanging.session.CopyPaths()), PhaseResult::Continue);
    // One message per block: the limit applies to each block anew, and giving up on the first does
    // not stop the second from being erased.
    EXPECT_EQ(hanging.observer.Messages(), (std::vector<std::string>{"Get Status FAILED", "Get Status FAILED"}));
    EXPECT_EQ(SeenLog(hanging.target->SeenCommands()).Count(ibr::kBlockErase), 2u);
    // 600 pauses of 50 ms per block, then the pause before writing.
    EXPECT_EQ(hanging.clock.Sleeps().size(), 2u * 600u + 1u);
    EXPECT_EQ(Slice(hanging.target->Flash(), 0, image.size()), image);
}

TEST_F(CodePhaseTest, EmptyImageIsRefusedBeforeAnythingIsSent)
{
    EXPECT_EQ(Program(0), PhaseResult::Abort);
    // An empty image is noticed before the loader is even asked whether it is ready, so the flash
    // cannot be erased for nothing.
    EXPECT_TRUE(sim.SubCommands().empty());
    EXPECT_EQ(sim.observer.Messages(), std::vector<std::string>{"Please Check your file!"});
    EXPECT_EQ(sim.session.m_outcome, Outcome::BadInput);
}

TEST_F(CodePhaseTest, MissingImageAndMissingDeviceAbort)
{
    // The path is well formed but nothing is there, so opening it fails and the message is the
    // system's own text.
    sim.session.SetCodeFile((folder.Path() / "absent.bin").string(), "absent.bin");
    EXPECT_EQ(ProgramCodeImage(sim.session, sim.session.CopyPaths()), PhaseResult::Abort);
    EXPECT_EQ(sim.observer.Messages(), std::vector<std::string>{"No such file or directory\n"});

    sim.observer.ClearEvents();
    sim.session.ClearDevices();
    // This time the file exists; the missing device alone has to stop the phase.
    EXPECT_EQ(Program(1000), PhaseResult::Abort);
    EXPECT_EQ(sim.observer.Messages(), std::vector<std::string>{"No Device Handle"});
    EXPECT_EQ(sim.session.m_outcome, Outcome::NoTarget);
    EXPECT_TRUE(sim.SubCommands().empty());
}

TEST_F(CodePhaseTest, LoaderThatNeverAnswersReadyIsAskedOneHundredAndOneTimes)
{
    SimTarget bootRom;  // only the boot ROM runs: the ready byte is never 0x06
    bootRom.session.SetCodeFile(WriteFile("code.bin", MakeSampleImage(1000)), "code.bin");
    EXPECT_EQ(ProgramCodeImage(bootRom.session, bootRom.session.CopyPaths()), PhaseResult::Abort);
    // One query and a hundred repeats, with nothing else in between: no address and no erase is
    // sent to a device that is not ready.
    EXPECT_EQ(bootRom.SubCommands(), std::vector<std::uint8_t>(101, ibr::kQueryReady));
    EXPECT_EQ(bootRom.observer.Messages(),
              std::vector<std::string>{"Download fail! Reboot target please!\n(The transmitter answers, but its flash "
                                       "loader is not ready.)"});
    EXPECT_EQ(bootRom.observer.Steps(), std::vector<std::string>{""});

    SimTarget gone;
    gone.session.SetCodeFile(bootRom.session.CopyPaths().codePath, "code.bin");
    // Here the commands fail outright, where above they were answered with the wrong byte. The two
    // cases end alike but are told apart in the message.
    gone.target->Unplug();
    EXPECT_EQ(ProgramCodeImage(gone.session, gone.session.CopyPaths()), PhaseResult::Abort);
    EXPECT_EQ(gone.observer.Messages(), std::vector<std::string>{"Download fail! Reboot target please!"})
        << "no answer at all: nothing more to say";
}

// A query that waits out its 5 s time-out each time: 101 of them would take over 8 minutes.
TEST_F(CodePhaseTest, ALoaderThatNeverGetsReadyIsGivenUpWithinAMinute)
{
    SimConfig slow = LoaderRunning();
    slow.timing.enabled = true;
    slow.timing.perCommand = std::chrono::seconds(5);
    SimTarget target(slow);
    SimFaults faults;
    // The device answers, but not with 0x06, so the phase keeps asking until a limit stops it.
    faults.forcedReadyByte = 0x86;
    target.target->SetFaults(faults);
    target.session.SetCodeFile(WriteFile("code.bin", MakeSampleImage(1000)), "code.bin");
    const auto started = target.clock.Now();
    EXPECT_EQ(ProgramCodeImage(target.session, target.session.CopyPaths()), PhaseResult::Abort);
    // Twelve queries of 5 s use up the 60 s. The bound of 65 s leaves room for one query that was
    // already under way when the limit passed.
    EXPECT_LE(target.clock.Now() - started, std::chrono::seconds(65));
    EXPECT_EQ(target.target->SeenCommands().size(), 12u);
    EXPECT_EQ(target.observer.Messages(),
              std::vector<std::string>{"Download fail! Reboot target please!\n(The transmitter answers, but its flash "
                                       "loader did not become ready within 60 seconds.)"});
    EXPECT_EQ(target.session.m_outcome, Outcome::NoTarget);
}

TEST_F(CodePhaseTest, FirstAddressIsTriedOneHundredAndOneTimes)
{
    SimFaults faults;
    faults.unplugAfter = 1;  // the ready query is answered, then the target is gone
    sim.target->SetFaults(faults);
    EXPECT_EQ(Program(1000), PhaseResult::Abort);
    // The first address has as many tries as the ready query, and failures are reported once,
    // after the last of them. Nothing may be erased without an address.
    EXPECT_EQ(Seen().Count(ibr::kSetAddress), 101u);
    EXPECT_EQ(sim.observer.Messages(), std::vector<std::string>{"Set Address FAILED"});
}

// Only bytes that arrived are compared: a short read-back ends the phase instead of comparing
// whatever the buffer held.
TEST_F(CodePhaseTest, ShortReadBackIsAFailedRead)
{
    SimFaults faults;
    faults.shortSubCommand = ibr::kRead;
    faults.shortCommand = 1;
    // 61440 bytes do arrive and would compare equal, but the report must not count them as
    // verified.
    faults.missingBytes = 4096;
    sim.target->SetFaults(faults);
    EXPECT_EQ(Program(kBlock), PhaseResult::Abort);
    EXPECT_EQ(sim.session.m_outcome, Outcome::Failed);
    EXPECT_EQ(sim.session.m_report.Get().failure, "Read FAILED");
    EXPECT_EQ(sim.session.m_report.Get().verifiedBytes, 0);
    EXPECT_NE(sim.trace.All().find("Short transfer: 61440 of 65536 bytes arrived (residual 4096)\n"),
              std::string::npos);
}

// One failing command and what has to follow from it. The messages are those shown to the user; an
// empty list means that the failure appears in the outcome alone.
struct PhaseFailure {
    const char* what;
    std::uint8_t subCommand;
    int occurrence;
    std::vector<std::string> messages;
    PhaseResult result;
    Outcome outcome;
};

TEST(CodePhaseFailures, EachFailingCommandEndsAsItShould)
{
    // One block, no busy polls: ready, short address, status, erase, status, address, 3 writes,
    // final status, address, read-back.
    const PhaseFailure cases[] = {
        {"one failed first address is retried", ibr::kSetAddress, 1, {}, PhaseResult::Continue, Outcome::Done},
        {"status before erasing", ibr::kGetStatus, 1, {"Get Status FAILED#2"}, PhaseResult::Continue, Outcome::Done},
        {"block erase", ibr::kBlockErase, 1, {"Block Erase FAILED"}, PhaseResult::Abort, Outcome::Failed},
        {"erase status", ibr::kGetStatus, 2, {"Get Status FAILED"}, PhaseResult::Continue, Outcome::Done},
        {"address for writing", ibr::kSetAddress, 2, {}, PhaseResult::Abort, Outcome::Failed},
        {"second write", ibr::kWrite, 2, {"Write fail"}, PhaseResult::Abort, Outcome::Failed},
        {"final status", ibr::kGetStatus, 3, {"Get STS fail"}, PhaseResult::Abort, Outcome::Failed},
        {"address for comparing", ibr::kSetAddress, 3, {}, PhaseResult::Abort, Outcome::Failed},
        {"read-back", ibr::kRead, 1, {}, PhaseResult::Abort, Outcome::Failed},
    };
    TempFolder folder;
    const auto image = MakeSampleImage(40000, 9);
    const auto path = (folder.Path() / "code.bin").string();
    ASSERT_TRUE(WriteBytes(path, image));
    for (const PhaseFailure& c : cases) {
        SCOPED_TRACE(c.what);
        SimConfig config = LoaderRunning();
        // Keeps the numbering of the status queries short: one before the erase, one after it, and
        // the third is the final one.
        config.eraseBusyPolls = 0;
        SimTarget sim(config);
        SimFaults faults;
        faults.failSubCommand = c.subCommand;
        faults.failCommand = c.occurrence;
        sim.target->SetFaults(faults);
        sim.session.SetCodeFile(path, "code.bin");
        EXPECT_EQ(ProgramCodeImage(sim.session, sim.session.CopyPaths()), c.result);
        EXPECT_EQ(sim.observer.Messages(), c.messages);
        EXPECT_EQ(sim.session.m_outcome, c.outcome);
        // Wherever the phase goes on despite a failure, the flash must hold the complete image.
        if (c.result == PhaseResult::Continue) {
            EXPECT_EQ(Slice(sim.target->Flash(), 0, image.size()), image);
        }
        if (c.subCommand == ibr::kWrite) {
            EXPECT_EQ(sim.observer.Steps().back(), "Write fail");
            EXPECT_EQ(sim.observer.Progress(), 0);
            // The failing write was the second of three; the third must not be sent after it.
            EXPECT_EQ(SeenLog(sim.target->SeenCommands()).Count(ibr::kWrite), 2u);
        }
    }
}

struct DataPhaseTest : OpsTest {
    DataPhaseTest() : OpsTest(LoaderRunning())
    {
        // Recognisable content in the first three blocks, so that kept and lost bytes show.
        before = MakeSampleImage(3 * kBlock, 99);
        sim.target->SetFlash(0, before);
    }

    // The start address is an offset in the flash and need not lie on a block or page boundary;
    // the phase sorts out what has to be kept around it.
    void Program(std::uint32_t start, std::size_t size)
    {
        image = MakeSampleImage(size, 21);
        const std::string path = WriteFile("data.bin", image);
        sim.observer.ClearEvents();
        ProgramDataImage(sim.session, path, start);
    }
    [[nodiscard]] std::string LastProgressText() const
    {
        const auto texts = sim.observer.Steps();
        // A phase that ends before its first step has no text, and an empty string is returned for
        // it.
        return texts.empty() ? "" : texts.back();
    }

    std::vector<std::uint8_t> before;
    std::vector<std::uint8_t> image;
};

TEST_F(DataPhaseTest, PrefixInTheSecondBlockIsKeptAndWrittenBackFirst)
{
    constexpr std::uint32_t kPrefix = 0x1200;
    // The image covers 0x11200 to 0x12588, all within block 1. That block is read before its
    // erase, so what surrounds the image can be put back.
    Program(0x10000 + kPrefix, 5000);
    const SeenLog seen = Seen();
    EXPECT_EQ(sim.SubCommands(),
              (std::vector<std::uint8_t>{ibr::kQueryReady, ibr::kSetAddress, ibr::kRead,      ibr::kSetAddress,
                                         ibr::kGetStatus,  ibr::kBlockErase, ibr::kGetStatus, ibr::kGetStatus,
                                         ibr::kGetStatus,  ibr::kSetAddress, ibr::kWrite,     ibr::kWrite,
                                         ibr::kWrite,      ibr::kWrite,      ibr::kWrite,     ibr::kWrite,
                                         ibr::kGetStatus,  ibr::kSetAddress, ibr::kRead,      ibr::kRead,
                                         ibr::kRead}));
    // The start of the block and not of the image is what is sent, for the reading, the erase, the
    // writing and the comparison alike.
    EXPECT_EQ(seen.AddressesSet(), (Lengths(4, 0x40010000)));
    // The kept prefix, the image raised to a page with kept bytes, then the rest of the block.
    EXPECT_EQ(seen.Lengths(ibr::kWrite), (Lengths{kPrefix, 5120, 16384, 16384, 16384, 6656}));
    // The first read saves the block; the other three verify prefix, image and rest separately.
    EXPECT_EQ(seen.Lengths(ibr::kRead), (Lengths{65536, kPrefix, 5000, kBlock - kPrefix - 5000}));

    const auto flash = sim.target->Flash();
    EXPECT_EQ(Slice(flash, 0, kBlock), Slice(before, 0, kBlock));  // block 0 untouched
    EXPECT_EQ(Slice(flash, kBlock, kPrefix), Slice(before, kBlock, kPrefix));  // prefix kept
    EXPECT_EQ(Slice(flash, kBlock + kPrefix, 5000), image);
    const std::size_t tail = kBlock + kPrefix + 5000;
    EXPECT_EQ(Slice(flash, tail, 2 * kBlock - tail), Slice(before, tail, 2 * kBlock - tail));  // tail kept
    EXPECT_EQ(Slice(flash, 2 * kBlock, kBlock), Slice(before, 2 * kBlock, kBlock));  // block 2 untouched

    // The session keeps the exact start that was asked for, not the block address it was rounded
    // to.
    EXPECT_EQ(sim.session.m_dataStartAddr, 0x11200);
    const std::string trace = sim.trace.All();
    // 9608 is the prefix of 4608 plus the 5000 bytes of the image. It is less than one chunk of
    // 16384, hence a single loop.
    for (const char* line : {"SeriesOffset =11200\n", "file_len=9608\n", "Set Start Address 40010000\n",
                             "Total Length = 9608 , Block Size =16384 ,Loop= 1\n", "t_count=4608\n", "t_count=0\n",
                             "file.GetLength()=5000\n", "rest_len=65536\n", "Read=5000\n", "rest_len=0\n"})
        EXPECT_NE(trace.find(line), std::string::npos) << line;
    EXPECT_EQ(LastProgressText(), "Complete!");
    EXPECT_TRUE(sim.observer.Messages().empty());
    EXPECT_EQ(sim.session.m_outcome, Outcome::Done);
    EXPECT_TRUE(ControlsFreed());
}

TEST_F(DataPhaseTest, StartOnABlockBoundaryReadsTheBlockButWritesNoneOfIt)
{
    Program(0x20000, 20000);
    const SeenLog seen = Seen();
    // The block is still read, because its end has to be kept: 65536 - 20000 = 45536 bytes. With
    // no prefix there is no prefix to verify.
    EXPECT_EQ(seen.Lengths(ibr::kRead), (Lengths{65536, 20000, kBlock - 20000}));
    // The image goes as 16384 and 3616 bytes, the latter raised to 3840. The kept rest of 45312
    // bytes follows in three writes.
    EXPECT_EQ(seen.Lengths(ibr::kWrite), (Lengths{16384, 3840, 16384, 16384, 12544}));
    const auto flash = sim.target->Flash();
    EXPECT_EQ(Slice(flash, 2 * kBlock, image.size()), image);
    EXPECT_EQ(Slice(flash, 2 * kBlock + 20000, kBlock - 20000), Slice(before, 2 * kBlock + 20000, kBlock - 20000));
    EXPECT_EQ(LastProgressText(), "Complete!");
}

TEST_F(DataPhaseTest, LongPrefixGoesInWholeChunksBeforeTheImage)
{
    Program(0x9000, 1000);
    // The prefix of 0x9000, or 36864 bytes, is cut into two full chunks and 4096 bytes. The image
    // starts with a write of its own and is not joined to the prefix's last chunk.
    EXPECT_EQ(Seen().Lengths(ibr::kWrite), (Lengths{16384, 16384, 4096, 1024, 16384, 11264}));
    EXPECT_EQ(Seen().Lengths(ibr::kRead), (Lengths{65536, 0x9000, 1000, kBlock - 0x9000 - 1000}));
    const auto flash = sim.target->Flash();
    EXPECT_EQ(Slice(flash, 0, 0x9000), Slice(before, 0, 0x9000));
    EXPECT_EQ(Slice(flash, 0x9000, 1000), image);
    EXPECT_EQ(sim.session.m_outcome, Outcome::Done);
}

TEST_F(DataPhaseTest, ImageOverTwoBlocksKeepsTheRestOfItsLastBlock)
{
    // 256 kept bytes, then 70000 image bytes: the image ends 4720 bytes into block 2.
    Program(0x10100, 70000);
    const SeenLog seen = Seen();
    // The second address fetches the last block, which is only partly covered. It is saved before
    // the erase along with the first; the passes that follow start at the first block.
    EXPECT_EQ(seen.AddressesSet(), (Lengths{0x40010000, 0x40020000, 0x40010000, 0x40010000, 0x40010000}));
    // After the two saved blocks come the 256 bytes of the prefix, the image as 65536 and 4464
    // bytes, and the kept rest.
    EXPECT_EQ(seen.Lengths(ibr::kRead), (Lengths{65536, 65536, 256, 65536, 4464, kBlock - 4720}));
    EXPECT_EQ(seen.Count(ibr::kBlockErase), 2u);
    const auto flash = sim.target->Flash();
    EXPECT_EQ(Slice(flash, kBlock, 256), Slice(before, kBlock, 256));
    EXPECT_EQ(Slice(flash, kBlock + 256, image.size()), image);
    EXPECT_EQ(Slice(flash, 2 * kBlock + 4720, kBlock - 4720), Slice(before, 2 * kBlock + 4720, kBlock - 4720));
    EXPECT_EQ(sim.session.m_outcome, Outcome::Done);

    // The last block cannot be read: nothing is erased, nothing is lost.
    sim.target->SetFlash(0, before);
    SimFaults faults;
    faults.failSubCommand = ibr::kRead;
    // The second read is the one that saves the last block. Had the first block been erased by
    // then, its prefix would be lost.
    faults.failCommand = 2;
    sim.target->SetFaults(faults);
    sim.target->ClearSeenCommands();
    Program(0x10100, 70000);
    EXPECT_EQ(Seen().Count(ibr::kBlockErase), 0u);
    EXPECT_EQ(Slice(sim.target->Flash(), 0, before.size()), before);
    EXPECT_EQ(sim.session.m_outcome, Outcome::Failed);
}

TEST_F(DataPhaseTest, ShortReadOfTheKeptBlockErasesNothing)
{
    SimFaults faults;
    faults.shortSubCommand = ibr::kRead;
    faults.shortCommand = 1;
    sim.target->SetFaults(faults);
    Program(0x10100, 3000);
    // The bytes that did not arrive could not be restored later, so the phase stops while the
    // flash is still whole.
    EXPECT_EQ(Seen().Count(ibr::kBlockErase), 0u);
    EXPECT_EQ(Slice(sim.target->Flash(), 0, before.size()), before);
    EXPECT_EQ(sim.session.m_outcome, Outcome::Failed);
    EXPECT_TRUE(ControlsFreed());
}

TEST_F(DataPhaseTest, StartAddressBeyondTheFlashIsRefusedBeforeAnythingIsSent)
{
    // 0x200000 is the first offset after the 2 MiB of flash and therefore the smallest one to be
    // refused.
    Program(0x200000, 1000);
    EXPECT_TRUE(sim.SubCommands().empty());
    EXPECT_EQ(sim.observer.Messages(),
              std::vector<std::string>{"Start Address must be below 0x200000 (the end of the flash)"});
    EXPECT_EQ(sim.session.m_outcome, Outcome::Refused);
    EXPECT_EQ(Slice(sim.target->Flash(), 0, before.size()), before);
    EXPECT_TRUE(ControlsFreed());
}

TEST_F(DataPhaseTest, EmptyImageIsRefusedBeforeTheBlockIsErased)
{
    Program(0x10100, 0);
    // Not even the block is read, since there is nothing to put into it.
    EXPECT_TRUE(sim.SubCommands().empty());
    EXPECT_EQ(sim.observer.Messages(), std::vector<std::string>{"Please Check your file!"});
    EXPECT_EQ(Slice(sim.target->Flash(), 0, before.size()), before);
    EXPECT_TRUE(ControlsFreed());
}

TEST_F(DataPhaseTest, EndingsShowTheirTexts)
{
    struct Case {
        const char* what;
        SimFaults faults;
        bool reject;
        std::string lastText;
        std::vector<std::string> messages;
    };
    SimFaults flip;
    flip.flipInRead = 2;  // the first read is the kept block
    SimFaults noPrefix;
    noPrefix.failSubCommand = ibr::kRead;
    noPrefix.failCommand = 1;
    SimFaults noWrite;
    noWrite.failSubCommand = ibr::kWrite;
    noWrite.failCommand = 1;
    // A rejection and a comparison error use different texts for the step line and the message.
    // When the kept block cannot be read, both stay empty, and the failure shows in the outcome.
    const Case cases[] = {
        {"signature rejected",
         {},
         true,
         "Write data to SPI Flash failed!!! Because signature is not match.",
         {"Write data to SPI Flash failed!!!\nBecause signature is not match."}},
        {"read-back differs", flip, false, "Data Compare fail", {"Compare Error!!"}},
        {"kept block cannot be read", noPrefix, false, "", {}},
        {"write fails", noWrite, false, "Write fail", {"Write fail"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The same target serves all the cases, so the rejection and the faults are set in each
        // round, which also switches off those of the round before.
        sim.target->SetRejectSignature(c.reject);
        sim.target->SetFaults(c.faults);
        Program(0x10100, 3000);
        EXPECT_EQ(LastProgressText(), c.lastText);
        EXPECT_EQ(sim.observer.Messages(), c.messages);
        EXPECT_TRUE(ControlsFreed());
    }
}

TEST_F(DataPhaseTest, NoDeviceHandle)
{
    sim.session.ClearDevices();
    Program(0x100, 3000);
    EXPECT_EQ(sim.observer.Messages(), std::vector<std::string>{"No Device Handle"});
    // The bar is set back to 0 even when the phase ends at its first check.
    EXPECT_EQ(sim.observer.ProgressValues(), std::vector<int>{0});
    EXPECT_EQ(sim.session.m_outcome, Outcome::NoTarget);
    EXPECT_TRUE(ControlsFreed());
}

}  // namespace
