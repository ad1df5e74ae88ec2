// ovov.exe as a process under Windows (Wine in the tests), against the simulated transmitter.
#include "ops/RawFile.h"
#include "platform/ReplacingFile.h"
#include "sim/SampleFiles.h"
#include "tests/windows/SampleFolder.h"
#include "tests/windows/WinProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace {

namespace fs = std::filesystem;

// Takes args by value because it puts --virtual-time in front of the caller's options. The program
// runs in the sample folder, so tests can name files there without a path.
ProcessResult Ovov(const SampleFolder& folder, std::vector<std::string> args)
{
    args.insert(args.begin(), "--virtual-time");
    return RunProcess(OVOV_BINARY, args, folder.Path());
}

// The bytes that text mode would end or change: 0x1A (the end of a text file), CR LF and a lone LF.
std::vector<std::uint8_t> ImageWithTextModeBytes(std::size_t size)
{
    std::vector<std::uint8_t> image = MakeSampleImage(size, 77);
    const std::uint8_t tricky[] = {0x1A, 0x0D, 0x0A, 0x0A, 0x0D, 0x1A, 0x1A};
    // For 70000 bytes the runs start at 0, 100, 35000 and 69993, so the image both begins and ends
    // with 0x1A. The size must be at least 107, or the run at 100 would be copied past the end.
    for (const std::size_t at : {std::size_t{0}, std::size_t{100}, size / 2, size - sizeof tricky})
        std::copy(std::begin(tricky), std::end(tricky), image.begin() + static_cast<std::ptrdiff_t>(at));
    return image;
}

TEST(OvovWindows, ExitCodes)
{
    SampleFolder folder;
    WriteBytes(folder.File("TX_Zarn_Can_V0990.bin"), MakeSampleImage(5000));
    struct Case {
        std::vector<std::string> args;
        int exitCode;
    };
    // The codes tell the outcomes apart: 0 done, 2 a bad command line or a missing file, 3 no
    // device, 4 refused. The V0990 image appears twice to show that --yes alone turns its refusal
    // into success.
    for (const Case& c : std::vector<Case>{
             {{"--simulate", "upgrade"}, 0},
             {{"--simulate", "upgrade", "missing.bin"}, 2},
             {{"--simulate", "--frobnicate", "info"}, 2},
             {{"--simulate", "--device", "Q:", "info"}, 3},
             {{"--simulate", "upgrade", "TX_Zarn_Can_V0990.bin"}, 4},  // downgrade, nobody to say OK
             {{"--simulate", "--yes", "upgrade", "TX_Zarn_Can_V0990.bin"}, 0},
             {{"--simulate", "write-id", "--image", "Other_V2000.bin"}, 4},  // not a transmitter image
             {{"--simulate", "dump", "out.bin", "--size", "0"}, 2},
         }) {
        const ProcessResult result = Ovov(folder, c.args);
        EXPECT_EQ(result.exitCode, c.exitCode) << testing::PrintToString(c.args) << "\n" << result.err;
    }
}

// The console's line ends: every line of the output ends with CR LF, and the last says what happened.
TEST(OvovWindows, HelpNamesWindowsThings)
{
    SampleFolder folder;
    const ProcessResult help = RunProcess(OVOV_BINARY, {"--help"}, folder.Path());
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("use this drive (E:)"), std::string::npos) << help.out;
    EXPECT_NE(help.out.find("\"Run as administrator\""), std::string::npos) << help.out;
    EXPECT_NE(help.out.find("default .\\TX_Zarn_Can_V1010.bin"), std::string::npos) << help.out;
    // "./" stands for paths in the Unix style; the expected default is written with a backslash
    // and does not match it.
    for (const char* linuxOnly : {"/dev/sg", "udev", "$XDG_", "~/", "man ", "./"})
        EXPECT_EQ(help.out.find(linuxOnly), std::string::npos) << linuxOnly << "\n" << help.out;
}

// A drive letter with no drive behind it: nothing was found, and nothing claims it was connected.
TEST(OvovWindows, MissingDriveIsNotFound)
{
    SampleFolder folder;
    // Without --simulate the program looks for a real drive, so the machine running the test must
    // have nothing at K:.
    const ProcessResult result = RunProcess(OVOV_BINARY, {"--device", "K:", "info"}, folder.Path());
    EXPECT_EQ(result.exitCode, 3) << result.out << result.err;
    // Joined so that the checks hold whichever stream carries the message.
    const std::string all = result.out + result.err;
    EXPECT_EQ(all.find("Connected"), std::string::npos) << all;
    EXPECT_EQ(all.find("does not answer"), std::string::npos) << all;
    EXPECT_NE(all.find("No transmitter in USB boot mode found."), std::string::npos) << all;
}

TEST(OvovWindows, UpgradeTellsItsOutcomeInWindowsLines)
{
    SampleFolder folder;
    const ProcessResult result = Ovov(folder, {"--simulate", "upgrade"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    ASSERT_FALSE(result.out.empty());
    // Visits each line feed in turn and wants a carriage return just before it. The test at > 0
    // comes first so that a line feed at the very start is reported instead of indexing before the
    // string.
    for (std::size_t at = result.out.find('\n'); at != std::string::npos; at = result.out.find('\n', at + 1))
        EXPECT_TRUE(at > 0 && result.out[at - 1] == '\r') << "a bare line feed at " << at << ":\n" << result.out;
    EXPECT_EQ(result.out.substr(result.out.size() - 2), "\r\n");
    // rfind with position 0 can match at the start alone, which makes it a prefix test. The prefix
    // stops after "in " because what follows is the time taken.
    EXPECT_EQ(LastLine(result.out)
                  .rfind("Upgraded TX_Zarn_Can_V1000 -> TX_Zarn_Can_V1010: " +
                             std::to_string(MakeSampleImage().size()) + " bytes written and verified in ",
                         0),
              0u)
        << result.out;
    EXPECT_NE(result.out.find("Installed firmware: TX_Zarn_Can_V1010\r\n"), std::string::npos) << result.out;
}

// An image full of what text mode ends or changes is programmed whole and verified against the file.
TEST(OvovWindows, BinaryImageIsProgrammedWholeAndVerified)
{
    SampleFolder folder;
    // Reading as text could stop at the 0x1A in the first byte. The size is also above 65536: a
    // length cut to 16 bits would show as 4464 in the last line.
    const std::vector<std::uint8_t> image = ImageWithTextModeBytes(70000);
    ASSERT_TRUE(WriteBytes(folder.File("TX_Zarn_Can_V1020.bin"), image));
    const ProcessResult result = Ovov(folder, {"--simulate", "upgrade", "TX_Zarn_Can_V1020.bin"});
    ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
    EXPECT_NE(LastLine(result.out).find(": 70000 bytes written and verified in "), std::string::npos) << result.out;
}

TEST(OvovWindows, RefusalsWriteNothing)
{
    SampleFolder folder;
    WriteBytes(folder.File("TX_Zarn_Can_V0990.bin"), MakeSampleImage(5000));
    WriteBytes(folder.File("TX_Zarn_Can_V1020.bin"), MakeSampleImage(300000));
    struct Case {
        std::vector<std::string> args;
        std::string lastLine;
    };
    // The first case has no --yes and nobody to answer the question, so it ends as cancelled. The
    // second has --yes and is refused all the same, since 300000 is more than 0x40000, which is
    // 262144: consent does not lift the size limit.
    for (const Case& c :
         std::vector<Case>{{{"--simulate", "upgrade", "TX_Zarn_Can_V0990.bin"}, "Cancelled: nothing was written."},
                           {{"--simulate", "--yes", "upgrade", "TX_Zarn_Can_V1020.bin"},
                            "Refused: The code image is 300000 bytes long, more than 0x40000"}}) {
        const ProcessResult result = Ovov(folder, c.args);
        EXPECT_EQ(result.exitCode, 4) << testing::PrintToString(c.args);
        EXPECT_EQ(LastLine(result.out).rfind(c.lastLine, 0), 0u) << result.out;
    }
}

// ovov.exe takes the request through the same check as every other front end, with the same texts
// and exit codes, before the transmitter is asked anything.
TEST(OvovWindows, BadInputIsRefusedAsOnLinux)
{
    SampleFolder folder;
    WriteBytes(folder.File("d.bin"), MakeSampleImage(3000, 9));
    WriteBytes(folder.File("firmware.bin"), MakeSampleImage(3000));
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string message;
    };
    // Addresses are hexadecimal, so "10000" is 65536, still inside the code image that upgrade
    // takes by default. The serial number's nine digits are all hexadecimal ones but need more
    // than 32 bits, and the message is the same as for "zz". Malformed numbers give 2; well-formed
    // requests that cannot be carried out give 4.
    for (const Case& c : std::vector<Case>{
             {{"--data", "d.bin", "--data-address", "zz"}, 2, "Data start address \"zz\": not a hexadecimal number"},
             {{"--data", "d.bin", "--data-address", "10000"}, 4, "overlaps the code image"},
             {{"--serial", "123456789"}, 2, "Serial number \"123456789\": not a hexadecimal number"},
             {{"firmware.bin"}, 4, "firmware.bin: an image's name is TX_Zarn_Can_V"},
         }) {
        // With --yes given, a refusal comes from the check of the request and not from a question
        // left unanswered.
        std::vector<std::string> args{"--simulate", "--yes", "upgrade"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ProcessResult result = Ovov(folder, args);
        EXPECT_EQ(result.exitCode, c.exitCode) << testing::PrintToString(c.args) << "\n" << result.err;
        EXPECT_NE((result.out + result.err).find(c.message), std::string::npos)
            << testing::PrintToString(c.args) << "\n"
            << result.out << result.err;
        // A run that reached the erasing would report this step, so its absence shows that the
        // refusal came before the flash was touched.
        EXPECT_EQ(result.out.find("Block Erasing"), std::string::npos);
    }
}

// A dump is the flash's bytes, not text: 0xFF from a factory flash, nothing added.
TEST(OvovWindows, DumpWritesTheWholeFileInBinary)
{
    SampleFolder folder;
    const ProcessResult result = Ovov(folder, {"--simulate", "dump", "flash.bin", "--size", "10000"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    // The size is decimal here, unlike the data address. Comparing the whole content catches a
    // changed byte as well as a wrong length.
    EXPECT_EQ(ReadWhole(folder.File("flash.bin")), std::string(10000, '\xFF'));
    EXPECT_EQ(LastLine(result.out).rfind("Saved 10000 bytes of the flash in flash.bin in ", 0), 0u) << result.out;
}

TEST(WindowsFiles, ReadAndReplaceEveryByteAsItIs)
{
    SampleFolder folder;
    const std::vector<std::uint8_t> image = ImageWithTextModeBytes(5000);
    const std::string path = folder.File("image.bin");
    ASSERT_TRUE(WriteBytes(path, image));

    {
        RawFile file;
        ASSERT_EQ(file.OpenForReading(path), 0);
        EXPECT_EQ(file.Length(), 5000);
        // Larger than the file, so bytes added in reading would show. ReadUpTo returns the count
        // read, 5000 here, and the buffer is cut to it before the comparison.
        std::vector<std::uint8_t> read(6000, 0);
        read.resize(file.ReadUpTo(read));
        EXPECT_EQ(read, image);
        // A directory is refused with an error of its own, so callers can tell it from a missing
        // file.
        EXPECT_EQ(RawFile().OpenForReading(folder.Path()), EISDIR);
    }  // Windows replaces no file that is open

    // The order is Create, Write, Commit: the new bytes are kept apart from the file at path until
    // Commit puts them in its place.
    ReplacingFile replacement;
    ASSERT_EQ(replacement.Create(path), 0);
    const std::vector<std::uint8_t> other = ImageWithTextModeBytes(300);
    ASSERT_TRUE(replacement.Write(other));
    EXPECT_EQ(ReadWhole(path).size(), 5000u) << "the file stays as it was until the replacement is whole";
    ASSERT_TRUE(replacement.Commit(ReplacementMode(path)));
    // The replacement has 300 bytes against the former 5000, so an overwrite in place that kept
    // the old tail would fail here.
    EXPECT_EQ(ReadWhole(path), std::string(other.begin(), other.end()));
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.Path()), fs::directory_iterator()), 3)
        << "image, loader and the replaced file: no temporary file left";
}

}  // namespace
