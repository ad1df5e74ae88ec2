/*
 * Tests loading a program image into the simulated target's SRAM and starting it. A download asks
 * whether the loader runs, sets address 0, writes chunks of up to 4096 bytes, sets address 0
 * again, reads the image back for comparison and then sends execute. The tests follow that path
 * for full, short, empty, oversized and missing images, then break it at single commands or by
 * altering read data. A failed write or comparison must end the operation before the program is
 * started.
 */
#include "ops/SramDownload.h"
#include "tests/ops/OpsFixture.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using namespace std::chrono_literals;
using Commands = std::vector<std::uint8_t>;

struct SramDownloadTest : OpsTest {
    // Keeps the image bytes in the fixture so a test can compare them with SRAM afterwards. The
    // result is left in the session and the observer.
    void Download(std::size_t size)
    {
        image = MakeSampleImage(size, 31);
        DownloadToSram(sim.session, SramPlan{WriteFile("program.bin", image)});
    }
    std::vector<std::uint8_t> image;
};

TEST(SramWriteLengthTest, ShortChunksGrowToTheNextMultipleOf256StrictlyAbove)
{
    // The expected values below 4096 follow (n / 256 + 1) * 256 with integer division: 300 gives 2
    // * 256 = 512, and 256 gives 512 although it is already a multiple. A full 4096 stays as it
    // is.
    for (const auto& [n, length] : std::vector<std::pair<std::size_t, std::size_t>>{
             {4096, 4096}, {1, 256}, {255, 256}, {256, 512}, {300, 512}, {904, 1024}, {3840, 4096}, {4095, 4096}})
        EXPECT_EQ(SramWriteLength(n), length) << n;
}

TEST_F(SramDownloadTest, LargestImageGoesInEightChunksIsVerifiedAndStarted)
{
    Download(32768);
    const SeenLog seen = Seen();
    // First the question whether the flash loader runs.
    Commands expected{ibr::kQueryReady, ibr::kSetAddress};
    expected.insert(expected.end(), 8, ibr::kWrite);
    expected.push_back(ibr::kSetAddress);
    expected.insert(expected.end(), 8, ibr::kRead);
    expected.push_back(ibr::kExecute);
    EXPECT_EQ(sim.SubCommands(), expected);
    EXPECT_EQ(seen.Lengths(ibr::kWrite), std::vector<std::uint32_t>(8, 4096));
    EXPECT_EQ(seen.Lengths(ibr::kRead), std::vector<std::uint32_t>(8, 4096));
    EXPECT_EQ(seen.AddressesSet(), (std::vector<std::uint32_t>{0, 0}));
    EXPECT_EQ(seen.Lengths(ibr::kSetAddress), (std::vector<std::uint32_t>{3583, 3583}));
    EXPECT_EQ(Slice(sim.target->Sram(), 0, image.size()), image);

    EXPECT_EQ(sim.observer.Steps(),
              (std::vector<std::string>{"Data Compare...", "Complete!", "Complete! Executing ..."}));
    EXPECT_EQ(sim.observer.Statuses(), std::vector<std::string>{"Disconnected"});
    // Percentages after each of the eight chunks, rounded down: 1/8 is 12.5 and shows 12, 3/8 is
    // 37.5 and shows 37. The series runs once for writing, returns to 0, and runs again for the
    // read-back.
    const std::vector<int> writing{12, 25, 37, 50, 62, 75, 87, 100};
    std::vector<int> progress = writing;
    progress.push_back(0);
    progress.insert(progress.end(), writing.begin(), writing.end());
    progress.push_back(100);
    EXPECT_EQ(sim.observer.ProgressValues(), progress);
    EXPECT_EQ(sim.clock.Sleeps(), std::vector<Clock::Duration>(5, 500ms));
    EXPECT_TRUE(sim.observer.Messages().empty());
    EXPECT_NE(sim.trace.All().find("OKExecute\n"), std::string::npos);
    EXPECT_EQ(sim.session.m_outcome, Outcome::Done);
    EXPECT_TRUE(ControlsFreed());
}

TEST_F(SramDownloadTest, ImageOneByteTooLargeIsRefusedBeforeAnyWrite)
{
    // The size is judged after the loader question and the first set-address, so these two
    // commands are still seen.
    Download(32769);
    EXPECT_EQ(sim.SubCommands(), (Commands{ibr::kQueryReady, ibr::kSetAddress}));
    EXPECT_EQ(sim.observer.Messages(), std::vector<std::string>{"File Size is larger than 32K!!!"});
    EXPECT_EQ(sim.session.m_outcome, Outcome::BadInput);
    EXPECT_TRUE(ControlsFreed());
}

TEST_F(SramDownloadTest, ShortImageIsPaddedWithZerosButOnlyItsBytesAreReadBack)
{
    // 300 grows to 512 for the write, which leaves 512 - 300 = 212 zero bytes behind the image in
    // SRAM.
    Download(300);
    const SeenLog seen = Seen();
    EXPECT_EQ(seen.Lengths(ibr::kWrite), std::vector<std::uint32_t>{512});
    EXPECT_EQ(seen.Lengths(ibr::kRead), std::vector<std::uint32_t>{300});
    const auto sram = sim.target->Sram();
    EXPECT_EQ(Slice(sram, 0, 300), image);
    EXPECT_EQ(Slice(sram, 300, 212), std::vector<std::uint8_t>(212, 0));
    EXPECT_NE(sim.trace.All().find("Write len=512\n"), std::string::npos);
    EXPECT_EQ(sim.session.m_outcome, Outcome::Done);
}

TEST_F(SramDownloadTest, LastShortChunkCarriesWhatTheEarlierChunkLeftInTheBuffer)
{
    // The last chunk holds exactly 256 bytes and is still sent as 512, so its second half is not
    // image data for that place.
    Download(2 * 4096 + 256);
    EXPECT_EQ(Seen().Lengths(ibr::kWrite), (std::vector<std::uint32_t>{4096, 4096, 512}));
    const auto sram = sim.target->Sram();
    EXPECT_EQ(Slice(sram, 0, image.size()), image);
    // Bytes 256 to 511 of the last write are those of the second chunk at the same place.
    EXPECT_EQ(Slice(sram, 8192 + 256, 256), Slice(image, 4096 + 256, 256));
    // The read-back stops at the image's end, so the leftover bytes beyond it are not compared.
    EXPECT_EQ(Seen().Lengths(ibr::kRead), (std::vector<std::uint32_t>{4096, 4096, 256}));
}

TEST_F(SramDownloadTest, DifferenceInTheReadBackEndsWithoutStartingTheProgram)
{
    SimFaults faults;
    faults.flipInRead = 2;
    faults.flipOffset = 17;
    sim.target->SetFaults(faults);
    // 5000 bytes make chunks of 4096 and 904, so the flipped byte is at image offset 4096 + 17 =
    // 4113. The trace gives 17, the position within the chunk.
    Download(5000);
    EXPECT_EQ(Seen().Count(ibr::kExecute), 0u);
    const std::string trace = sim.trace.All();
    EXPECT_NE(trace.find("Failed cont=17\nCompare Error !\n"), std::string::npos);
    EXPECT_TRUE(sim.observer.Messages().empty());
    EXPECT_EQ(sim.observer.Steps(), std::vector<std::string>{"Data Compare..."});
    EXPECT_EQ(sim.session.m_outcome, Outcome::Failed);
    EXPECT_TRUE(ControlsFreed());
}

TEST_F(SramDownloadTest, EmptyImageIsRefusedBeforeAnyWrite)
{
    Download(0);
    EXPECT_EQ(Seen().Count(ibr::kWrite), 0u);
    EXPECT_EQ(Seen().Count(ibr::kExecute), 0u);
    EXPECT_EQ(sim.observer.Messages(), std::vector<std::string>{"Please Check your file!!"});
    EXPECT_EQ(sim.session.m_outcome, Outcome::BadInput);
}

TEST_F(SramDownloadTest, MissingFileShowsTheSystemText)
{
    // Calls the operation directly, because Download would create the file first.
    DownloadToSram(sim.session, SramPlan{(folder.Path() / "absent.bin").string()});
    EXPECT_EQ(sim.observer.Messages(), std::vector<std::string>{"No such file or directory\n"});
    EXPECT_EQ(sim.session.m_outcome, Outcome::BadInput);
    EXPECT_TRUE(ControlsFreed());
}

TEST_F(SramDownloadTest, NoDeviceHandleSendsNothing)
{
    // Without a device not even the loader question goes out.
    sim.session.ClearDevices();
    Download(300);
    EXPECT_TRUE(sim.SubCommands().empty());
    EXPECT_EQ(sim.observer.Messages(), std::vector<std::string>{"No Device Handle"});
    EXPECT_EQ(sim.session.m_outcome, Outcome::NoTarget);
    EXPECT_TRUE(ControlsFreed());
}

// One row of the failure table. An unset message or status means that none may be reported at all.
struct CommandFailure {
    const char* what;
    std::uint8_t subCommand;
    int occurrence;
    std::optional<std::string> message;
    std::optional<std::string> status;  // last text of the status line (control 1001)
    std::string trace;  // must appear in the trace
    bool executed;
};

TEST_F(SramDownloadTest, EachFailingCommandEndsWithItsReport)
{
    const CommandFailure cases[] = {
        {"first set-address", ibr::kSetAddress, 1, std::nullopt, "Send IBR SetAddress CMD Failed", "", false},
        {"second write", ibr::kWrite, 2, "Write fail", "Ready", "", false},
        {"second set-address", ibr::kSetAddress, 2, std::nullopt, "Send IBR SetAddress CMD Failed", "", false},
        {"read-back", ibr::kRead, 1, std::nullopt, std::nullopt, "Get File Data Failed !\n", false},
        {"execute", ibr::kExecute, 1, "Send Execute CMD Failed", "Disconnected", "", true},
    };
    for (const CommandFailure& c : cases) {
        SCOPED_TRACE(c.what);
        // Each row gets its own target, session and observer, so faults, texts and command counts
        // do not carry over. The Download helper is tied to the fixture's sim and therefore not
        // used here.
        SimTarget fresh;
        SimFaults faults;
        faults.failSubCommand = c.subCommand;
        faults.failCommand = c.occurrence;
        fresh.target->SetFaults(faults);
        // 9000 bytes give chunks of 4096, 4096 and 808, so there is a second write to fail.
        DownloadToSram(fresh.session, SramPlan{WriteFile("program.bin", MakeSampleImage(9000, 3))});

        const auto messages = fresh.observer.Messages();
        EXPECT_EQ(messages, c.message ? std::vector<std::string>{*c.message} : std::vector<std::string>{});
        const auto statuses = fresh.observer.Statuses();
        if (c.status)
            EXPECT_EQ(statuses.empty() ? "" : statuses.back(), *c.status);
        else
            EXPECT_TRUE(statuses.empty());
        EXPECT_NE(fresh.trace.All().find(c.trace), std::string::npos);
        // The target records a command even when it answers with a failure, so the execute row
        // still counts one.
        EXPECT_EQ(SeenLog(fresh.target->SeenCommands()).Count(ibr::kExecute), c.executed ? 1u : 0u);
        EXPECT_EQ(fresh.session.m_outcome, Outcome::Failed);
        EXPECT_FALSE(fresh.session.m_bBusy);
        EXPECT_FALSE(fresh.observer.InputsHeld());
        EXPECT_FALSE(fresh.observer.InputsHeld()) << "files are taken again";
    }
}

}  // namespace
