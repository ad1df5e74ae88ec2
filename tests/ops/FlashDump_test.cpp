/*
 * Checks the operation that copies the first bytes of the flash into a file. The size arrives as
 * text, is parsed, and then drives a loop of reads of at most 4096 bytes, with progress and step
 * texts reported along the way. The fixture puts 20000 known bytes at the start of the simulated
 * flash, so a dump can be compared with a slice of them. Much of the attention is on failure: the
 * size is refused before a command is sent, the address is set before a file is made, and a broken
 * dump must leave the folder as it was.
 */
#include "ops/FlashDump.h"
#include "tests/ops/OpsFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include <sys/stat.h>

namespace {

using namespace std::chrono_literals;
using Lengths = std::vector<std::uint32_t>;

// The newline belongs to the message, and the comparisons are exact.
constexpr const char* kSaveFailed = "Read Data and Save FAILED\n";

struct FlashDumpTest : OpsTest {
    FlashDumpTest()
    {
        flash = MakeSampleImage(20000, 77);
        sim.target->SetFlash(0, flash);
        output = folder.Path() / "dump.bin";
    }
    // Takes the size as the user would type it. Text that cannot be parsed becomes 0, which
    // DumpFlash refuses itself, so the tests see its message and outcome and not just a parse
    // failure.
    bool Dump(const std::string& size)
    {
        return DumpFlash(sim.session, DumpPlan{output.string(), ParseDumpSize(size).value_or(0)}).outcome ==
               Outcome::Done;
    }

    std::vector<std::uint8_t> flash;
    std::filesystem::path output;
};

TEST(ParseDumpSizeTest, LeadingDigitsOfAPositiveSizeWithinRange)
{
    // Parsing skips leading blanks, accepts a plus sign and stops at the first character that is
    // not a digit, so " 12abc" is 12. The largest value is 2147483647; one more is refused and not
    // wrapped into a negative size.
    EXPECT_EQ(ParseDumpSize("4096"), 4096);
    EXPECT_EQ(ParseDumpSize(" 12abc"), 12);
    EXPECT_EQ(ParseDumpSize("+7"), 7);
    EXPECT_EQ(ParseDumpSize("2147483647"), 2147483647);
    for (const char* refused : {"", "0", "000", "abc", "-5", "-0", "2147483648", "99999999999999999999", " "})
        EXPECT_EQ(ParseDumpSize(refused), std::nullopt) << refused;
}

TEST_F(FlashDumpTest, SavesTheFirstBytesOfTheFlashInChunksOf4096)
{
    struct Case {
        std::string size;
        Lengths reads;
        std::vector<int> progress;
    };
    // The dump's first step starts the bar at 0, whatever the last operation left in it.
    for (const Case& c : {Case{"1", {1}, {0, 100, 100}}, Case{"4096", {4096}, {0, 100, 100}},
                          Case{"10000", {4096, 4096, 1808}, {0, 40, 81, 100, 100}}}) {
        SCOPED_TRACE(c.size);
        sim.target->ClearSeenCommands();
        sim.observer.ClearEvents();
        sim.trace.Clear();
        EXPECT_TRUE(Dump(c.size));
        const SeenLog seen = Seen();
        EXPECT_EQ(seen.AddressesSet(), Lengths{0x40000000});
        EXPECT_EQ(seen.Lengths(ibr::kSetAddress), Lengths{8});
        EXPECT_EQ(seen.Lengths(ibr::kRead), c.reads);
        const auto size = static_cast<std::size_t>(std::stoi(c.size));
        EXPECT_EQ(ReadFileBytes(output), Slice(flash, 0, size));
        EXPECT_EQ(sim.observer.ProgressValues(), c.progress);
        std::string lens;
        for (const auto length : c.reads)
            lens += "Len=" + std::to_string(length) + "\n";
        EXPECT_EQ(sim.trace.All(), lens + "Read Data and Save OK\n");
        // The download text is repeated for each chunk, so the length of this list depends on the
        // number of reads.
        std::vector<std::string> texts{"Open File to write..."};
        texts.insert(texts.end(), c.reads.size(), "Downloading SPI Data...");
        texts.push_back("Downloading SPI Data...OK");
        texts.push_back("Complete!");
        EXPECT_EQ(sim.observer.Steps(), texts);
        EXPECT_TRUE(sim.observer.Messages().empty());
        EXPECT_EQ(sim.session.m_outcome, Outcome::Done);
        EXPECT_TRUE(ControlsFreed());
    }
    // The clock's record is not cleared between the rounds: three dumps, one pause of half a
    // second each, whatever their size.
    EXPECT_EQ(sim.clock.Sleeps(), std::vector<Clock::Duration>(3, 500ms));
}

std::vector<std::string> FilesIn(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // A directory is listed in no particular order, so the names are sorted to make the comparison
    // stable.
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(FlashDumpTest, ReplacesALongerExistingFileAndKeepsItsPermissions)
{
    // The old file is 500 times as long as the dump. Writing over it without replacing or cutting
    // it would leave 0x33 bytes after the first 100.
    ASSERT_TRUE(WriteBytes(output, std::vector<std::uint8_t>(50000, 0x33)));
    std::filesystem::permissions(output, std::filesystem::perms(0640));
    EXPECT_TRUE(Dump("100"));
    EXPECT_EQ(ReadFileBytes(output), Slice(flash, 0, 100));
    EXPECT_EQ(std::filesystem::status(output).permissions(), std::filesystem::perms(0640));
    // Looking at the whole folder also shows that no helper file was left beside the dump.
    EXPECT_EQ(FilesIn(folder.Path()), std::vector<std::string>{"dump.bin"});
}

// A dump that cannot read every byte replaces nothing: an existing file keeps its content, and no
// partial file is left under any name.
TEST_F(FlashDumpTest, FailedDumpLeavesTheDestinationAsItWas)
{
    SimFaults unplugged;
    unplugged.unplugAfter = 2;  // the address and the first read get through
    SimFaults shortRead;
    // Three reads are needed for 10000 bytes. Failing at the second one means that 4096 good bytes
    // are already in hand and have to be given up.
    shortRead.shortCommand = 2;
    shortRead.shortSubCommand = ibr::kRead;
    const std::vector<std::uint8_t> existing(7000, 0x33);
    for (const bool exists : {true, false}) {
        for (const SimFaults& faults : {unplugged, shortRead}) {
            SCOPED_TRACE(exists ? "existing file" : "no file");
            // The unplug round leaves the target gone and its handle dead. Both are renewed here,
            // or the next round would fail for the wrong reason.
            sim.target->Plug();
            sim.session.SetDeviceAt(0, sim.target->Open());
            sim.observer.ClearEvents();
            sim.trace.Clear();
            std::filesystem::remove(output);
            if (exists) {
                ASSERT_TRUE(WriteBytes(output, existing));
            }
            sim.target->SetFaults(faults);
            EXPECT_FALSE(Dump("10000"));
            if (exists) {
                EXPECT_EQ(ReadFileBytes(output), existing);
            }
            EXPECT_EQ(FilesIn(folder.Path()),
                      exists ? std::vector<std::string>{"dump.bin"} : std::vector<std::string>{});
            EXPECT_EQ(sim.observer.Messages(), std::vector<std::string>{kSaveFailed});
            // The step text stays without its "OK", and the bar goes back to 0 although a chunk
            // had been counted.
            EXPECT_EQ(sim.observer.Steps().back(), "Downloading SPI Data...");
            EXPECT_EQ(sim.observer.Progress(), 0);
            EXPECT_EQ(sim.session.m_outcome, Outcome::Failed);
            EXPECT_TRUE(ControlsFreed());
        }
    }
    // The trace is cleared in each round, so this looks at the last one, the short read with no
    // existing file. One missing byte in 4096 is enough to fail.
    EXPECT_NE(sim.trace.All().find("Short transfer: 4095 of 4096 bytes arrived (residual 1)\nGet File Data Failed !\n"),
              std::string::npos);
}

TEST_F(FlashDumpTest, UnusableSizeIsRefusedWithoutCreatingTheFile)
{
    for (const char* size : {"", "0", "-5", "abc", "2147483648"}) {
        SCOPED_TRACE(size);
        sim.target->ClearSeenCommands();
        sim.observer.ClearEvents();
        EXPECT_FALSE(Dump(size));
        EXPECT_EQ(sim.observer.Messages(), std::vector<std::string>{"Please Check Read Data Size Value"});
        EXPECT_TRUE(sim.target->SeenCommands().empty()) << "refused before the first command";
        EXPECT_FALSE(std::filesystem::exists(output));
        EXPECT_EQ(sim.session.m_outcome, Outcome::BadInput);
        EXPECT_TRUE(ControlsFreed());
    }
}

TEST_F(FlashDumpTest, FailedAddressCreatesNoFile)
{
    SimFaults faults;
    // No sub-command is named, so the very first command fails, and that is the address.
    faults.failCommand = 1;
    sim.target->SetFaults(faults);
    EXPECT_FALSE(Dump("4096"));
    EXPECT_EQ(sim.observer.Messages(), std::vector<std::string>{"Set Address FAILED"});
    EXPECT_EQ(sim.observer.ProgressValues(), std::vector<int>{0});
    EXPECT_FALSE(std::filesystem::exists(output));
    EXPECT_TRUE(ControlsFreed());
}

TEST_F(FlashDumpTest, OutputThatCannotBeCreatedIsReported)
{
    // A pipe the user named is no file to put a dump in the place of.
    const auto pipe = folder.Path() / "pipe";
    // Opening a pipe for writing normally blocks until someone reads from it. The operation has to
    // look at the kind of file first, or this test would hang.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    // Three ways for the path to be unusable: its folder does not exist, it is itself a folder, or
    // it is something other than a regular file.
    for (const auto& path : {folder.Path() / "missing" / "dump.bin", folder.Path(), pipe}) {
        SCOPED_TRACE(path.string());
        output = path;
        sim.observer.ClearEvents();
        EXPECT_FALSE(Dump("4096"));
        EXPECT_EQ(sim.observer.Messages(),
                  (std::vector<std::string>{"Please check selected path is exist!!!", kSaveFailed}));
        EXPECT_EQ(sim.observer.Progress(), 0);
        EXPECT_EQ(sim.session.m_outcome, Outcome::BadInput);
    }
    // The pipe must not have been swapped for a regular file by the attempt.
    EXPECT_TRUE(std::filesystem::is_fifo(pipe));
}

}  // namespace

namespace {

TEST_F(FlashDumpTest, RunsAsAJobOnTheDeviceWorker)
{
    // The job uses the fixture's members from the worker thread, so the test has to wait for it
    // before reading the file or letting the fixture go.
    sim.session.PostJob([this] { DumpFlash(sim.session, DumpPlan{output.string(), 5000}); });
    sim.session.WaitForJobs();
    EXPECT_EQ(ReadFileBytes(output), Slice(flash, 0, 5000));
    EXPECT_EQ(sim.session.m_outcome, Outcome::Done);
}

}  // namespace
