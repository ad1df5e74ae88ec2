/*
 * Checks the command line tool from two sides. The OvovProcess tests start the real binary in a
 * folder of sample files and judge it by exit code, output and saved files. The CliInProcess tests
 * put the parser, session and runner together in the test's own process around a simulated
 * transmitter, so they can set faults beforehand and look at the flash and device state
 * afterwards. Both use a folder named after the process and the running test.
 */
#include "CliRunner.h"
#include "ControlIds.h"
#include "RunProcess.h"
#include "SampleFiles.h"
#include "SimulatedPlatform.h"
#include "SimulatedTransmitter.h"
#include "StreamText.h"
#include "StreamTraceSink.h"
#include "daverivur.h"
#include "VirtualClock.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

namespace fs = std::filesystem;

// A working folder with the sample image and loader, as a user keeps them beside the tool.
class SampleFolder {
public:
    SampleFolder()
    {
        // The test name is part of the path, so a SampleFolder can be built only while a test is
        // running; outside one, current_test_info() is null. Together with the process id it keeps
        // tests running at the same time out of each other's files. A folder left under the same
        // name is removed before the samples are written.
        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        m_path = fs::temp_directory_path() / ("ovov-cli-" + std::to_string(::getpid()) + "-" + info->name());
        fs::remove_all(m_path);
        fs::create_directories(m_path);
        WriteSampleFiles(m_path);
    }
    ~SampleFolder() { fs::remove_all(m_path); }
    [[nodiscard]] std::string Path() const { return m_path.string(); }
    [[nodiscard]] std::string File(const std::string& name) const { return (m_path / name).string(); }

private:
    fs::path m_path;
};

// A file that cannot be opened gives an empty vector, so a missing dump shows up as a failed
// comparison and not as an exception.
std::vector<std::uint8_t> ReadAll(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Puts --virtual-time in front of the given arguments and runs the binary inside the sample
// folder, which is why the cases can name images without a path.
ProcessResult Ovov(const SampleFolder& folder, std::vector<std::string> args)
{
    args.insert(args.begin(), "--virtual-time");
    return RunProcess(OVOV_BINARY, args, folder.Path());
}

TEST(OvovProcess, ExitCodes)
{
    SampleFolder folder;
    WriteBytes(folder.File("TX_Zarn_Can_V0990.bin"), MakeSampleImage(5000));
    struct Case {
        std::vector<std::string> args;
        int exitCode;
    };
    for (const Case& c : std::vector<Case>{
             {{"--simulate", "upgrade"}, 0},
             {{"--simulate", "upgrade", "missing.bin"}, 2},
             {{"--simulate", "--frobnicate", "info"}, 2},
             {{"--simulate", "--device", "/dev/sg-nothing", "info"}, 3},
             {{"--simulate", "upgrade", "TX_Zarn_Can_V0990.bin"}, 4},  // downgrade, nobody to say OK
             {{"--simulate", "--yes", "upgrade", "TX_Zarn_Can_V0990.bin"}, 0},
             {{"--simulate", "write-id", "--image", "Other_V2000.bin"}, 4},  // not a transmitter image
             {{"--simulate", "dump", "out.bin", "--size", "0"}, 2},
             {{"--simulate", "sram", "TX_Zarn_Can_V1010.bin"}, 2},  // larger than SRAM takes
         }) {
        // The folder is shared by all cases of the loop, so a file written by one case is still
        // there for the next.
        const ProcessResult result = Ovov(folder, c.args);
        EXPECT_EQ(result.exitCode, c.exitCode) << testing::PrintToString(c.args) << "\n" << result.err;
    }
}

TEST(OvovProcess, JsonEventsEndWithTheResult)
{
    SampleFolder folder;
    const ProcessResult result = Ovov(folder, {"--simulate", "--json", "upgrade"});
    // Stops here on failure, because the checks below need the output of a whole upgrade.
    ASSERT_EQ(result.exitCode, 0) << result.err;
    std::vector<std::string> lines;
    std::istringstream stream(result.out);
    for (std::string line; std::getline(stream, line);)
        lines.push_back(line);
    // front() and back() below need at least one line.
    ASSERT_FALSE(lines.empty());
    for (const auto& line : lines)
        EXPECT_EQ(line.rfind("{\"event\":", 0), 0u) << line;
    EXPECT_EQ(lines.front(), "{\"event\":\"text\",\"control\":1001,\"text\":\"Detecting target ...\"}");
    EXPECT_EQ(lines.back(), "{\"event\":\"result\",\"ok\":true,\"exit\":0,\"warnings\":[]}");
    // Gives the index of the first line equal to the text, or lines.size() when there is none. The
    // three comparisons below therefore prove order and presence together: erasing < compare <
    // complete < size leaves no room for a missing line.
    const auto at = [&](const std::string& line) {
        return std::find(lines.begin(), lines.end(), line) - lines.begin();
    };
    const auto erasing = at("{\"event\":\"text\",\"control\":1002,\"text\":\"Block Erasing ...\"}");
    const auto compare = at("{\"event\":\"text\",\"control\":1002,\"text\":\"Data Compare...\"}");
    const auto complete = at("{\"event\":\"text\",\"control\":1002,\"text\":\"Complete!\"}");
    EXPECT_LT(erasing, compare);
    EXPECT_LT(compare, complete);
    EXPECT_LT(complete, static_cast<long>(lines.size()));
    EXPECT_NE(result.err.find("Installed firmware: TX_Zarn_Can_V1010"), std::string::npos)
        << "with --json, lines for people go to standard error";
}

// The last line of a run says what happened, and never "done" when nothing was.
TEST(OvovProcess, EndsWithOneTruthfulOutcomeLine)
{
    SampleFolder folder;
    WriteBytes(folder.File("TX_Zarn_Can_V0990.bin"), MakeSampleImage(5000));
    // 300000 bytes reach past 0x40000, which is 262144, and so run over the place of the identity
    // record; the 5000 bytes of the other image stay far below it.
    WriteBytes(folder.File("TX_Zarn_Can_V1020.bin"), MakeSampleImage(300000));
    // Stops before the elapsed time, which the check leaves open. Three images lie in the folder,
    // and an upgrade that names none is expected to take V1010, not the highest number.
    const std::string upgraded = "Upgraded TX_Zarn_Can_V1000 -> TX_Zarn_Can_V1010: " +
                                 std::to_string(MakeSampleImage().size()) + " bytes written and verified in ";
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string lastLine;  // what it says
    };
    for (const Case& c : std::vector<Case>{
             {{"--simulate", "upgrade"}, 0, upgraded},
             {{"--simulate", "upgrade", "TX_Zarn_Can_V0990.bin"}, 4, "Cancelled: nothing was written."},
             // 0x40000000 + C0000010 wraps around to SRAM address 0x10.
             {{"--simulate", "--yes", "upgrade", "--no-code", "--serial", "12345678", "--serial-offset", "C0000010"},
              4, "Cancelled: nothing was written."},
             // Longer than 0x40000: it would overwrite the identity record just written.
             {{"--simulate", "--yes", "upgrade", "TX_Zarn_Can_V1020.bin"}, 4, "Cancelled: nothing was written."},
             // Without the ID step the image goes alone, its own bytes at 0x40000 included.
             {{"--simulate", "--yes", "upgrade", "--no-check-id", "TX_Zarn_Can_V1020.bin"}, 0,
              ": 300000 bytes written and verified in "},
             {{"--simulate", "upgrade", "missing.bin"}, 2, "Failed: missing.bin: No such file or directory."},
             {{"--simulate", "dump", "flash.bin", "--size", "10000"}, 0, "Saved 10000 bytes of the flash in flash.bin in "},
         }) {
        const ProcessResult result = Ovov(folder, c.args);
        EXPECT_EQ(result.exitCode, c.exitCode) << testing::PrintToString(c.args) << "\n" << result.err;
        // The search starts before the final line feed, so it finds the one that ends the line
        // before. For "a\nb\n", size 4, it starts at index 2, finds index 1 and leaves "b\n".
        // Output of a single line has no earlier line feed and is taken from 0.
        const std::size_t lastLine = result.out.rfind('\n', result.out.size() - 2);
        const std::string line = result.out.substr(lastLine == std::string::npos ? 0 : lastLine + 1);
        EXPECT_NE(line.find(c.lastLine), std::string::npos) << testing::PrintToString(c.args) << "\n" << result.out;
        EXPECT_EQ(result.out.find("Complete!"), std::string::npos);
        // A successful run may still show "Complete!" on standard error as a step's text; a
        // cancelled or failed one must not show it on either stream.
        if (c.exitCode != 0) {
            EXPECT_EQ(result.err.find("Complete!"), std::string::npos) << result.err;
        }
    }
}

TEST(OvovProcess, VirtualTimeOnlyWithTheSimulation)
{
    SampleFolder folder;
    const ProcessResult result = RunProcess(OVOV_BINARY, {"--virtual-time", "--device", "/dev/sg-nothing", "info"},
                                            folder.Path());
    // The missing device alone gives 3 in ExitCodes, so 2 shows that the options were refused as
    // such.
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_NE(result.err.find("--virtual-time needs --simulate"), std::string::npos) << result.err;
}

TEST(OvovProcess, DumpWritesTheWholeFile)
{
    SampleFolder folder;
    // 10000 is no multiple of 512 or 4096, so a dump rounded to such blocks would fail the
    // comparison of lengths.
    const ProcessResult result = Ovov(folder, {"--simulate", "dump", "flash.bin", "--size", "10000"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const std::vector<std::uint8_t> dump = ReadAll(folder.File("flash.bin"));
    EXPECT_EQ(dump, std::vector<std::uint8_t>(10000, 0xFF)) << "a factory flash is erased up to the identity record";
}

TEST(OvovProcess, HelpNamesEveryExitCode)
{
    SampleFolder folder;
    const ProcessResult result = Ovov(folder, {"--help"});
    EXPECT_EQ(result.exitCode, 0);
    // The spaces around the 5 make the search look for an entry set apart in columns, not for a
    // digit inside other text.
    for (const char* text : {"list", "upgrade [IMAGE]", "--json", "70-vedarer-ovov.rules", "  5  "})
        EXPECT_NE(result.out.find(text), std::string::npos) << text;
}

// The command line in-process, to look into the simulated transmitter afterwards.
struct CliInProcess : testing::Test {
    // The device record goes into the test's folder, not into the home of whoever runs the tests.
    CliInProcess() { ::setenv("XDG_CONFIG_HOME", folder.File("config").c_str(), 1); }

    // Parses the arguments and runs them on the fixture's transmitter. The console controls,
    // session and runner are new for each call, while the target, its faults, the clock and the
    // output files carry over to the next call in the same test.
    int Run(std::vector<std::string> args)
    {
        parse = ParseCommandLine(args);
        EXPECT_EQ(parse.error, "");
        ConsoleControlMap::Style style;
        style.assumeYes = parse.options.yes;
        style.json = parse.options.json;
        ConsoleControlMap controls(style, out, err, stdin);
        TargetSession session(controls, trace, clock);
        // The session is built with the controls, so the controls can learn of the session only
        // afterwards, and must before the runner starts.
        controls.AttachSession(&session);
        CliRunner runner(parse.options, platform, session, controls, out);
        const int status = runner.Run();
        // Copied into the fixture because the controls end with this call.
        nextNumber = controls.Text(ctl::kNumber);
        return status;
    }
    ~CliInProcess() override
    {
        std::fclose(out);
        std::fclose(err);
    }

    // Members are built in this order: the constructor body needs the folder, the target needs the
    // clock, and the platform needs the target.
    SampleFolder folder;
    VirtualClock clock;
    NullTraceSink trace;
    std::shared_ptr<SimulatedTransmitter> target = std::make_shared<SimulatedTransmitter>(clock);
    SimulatedPlatform platform{target};
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    CliParse parse;
    std::string nextNumber;
};

TEST_F(CliInProcess, UpgradeFromBootRomLeavesTheImageAndTheNextSerialNumber)
{
    const std::string image = folder.File("TX_Zarn_Can_V1010.bin");
    EXPECT_EQ(Run({"upgrade", image, "--loader", folder.File("Zarn_TTL.zarn"), "--serial", "00FF",
                   "--serial-offset", "1F0000"}),
              0);
    const std::vector<std::uint8_t> flash = target->Flash();
    const std::vector<std::uint8_t> bytes = MakeSampleImage();
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), flash.begin()));
    // The serial number is read as hexadecimal and stored low byte first: 00FF becomes FF at
    // 0x1F0000 and 00 at 0x1F0001. The next number is 0xFF + 1 = 0x100, shown as 100 without
    // leading zeros.
    EXPECT_EQ(flash[0x1F0000], 0xFF);
    EXPECT_EQ(flash[0x1F0001], 0x00);
    EXPECT_EQ(target->CurrentState(), SimulatedTransmitter::State::Loader);
    EXPECT_EQ(nextNumber, "100");
    EXPECT_NE(StreamText(out).find("Next serial number: 100\n"), std::string::npos);
}

// A status read that fails and goes on: the read-back still decides, but the result says so.
TEST_F(CliInProcess, AFailureTheUpgradeWentOnAfterIsAWarningOfTheResult)
{
    const std::vector<std::string> args{"upgrade", folder.File("TX_Zarn_Can_V1010.bin"), "--loader",
                                        folder.File("Zarn_TTL.zarn")};
    // Both rounds use the same target, so the second upgrade starts from a device that already
    // holds the image. The fault is set again for it.
    for (const bool json : {true, false}) {
        SimFaults faults;
        faults.failSubCommand = ibr::kGetStatus;
        faults.failCommand = 1;  // the status read before the first erase
        target->SetFaults(faults);
        std::vector<std::string> run = args;
        if (json)
            run.insert(run.begin(), "--json");
        // Writing starts again at the beginning of the file, over the text of the round before;
        // this does not shorten the file.
        std::rewind(out);
        EXPECT_EQ(Run(run), 0);
        const std::string text = StreamText(out);
        if (json) {
            EXPECT_NE(text.find("{\"event\":\"result\",\"ok\":true,\"exit\":0,\"warnings\":[\"Get Status FAILED#2\"]}"),
                      std::string::npos)
                << text;
        } else {
            EXPECT_NE(text.find("bytes written and verified, with warnings, in "), std::string::npos) << text;
        }
    }
}

// The identity record's name is the device's: on a terminal it cannot steer the terminal, in JSON
// it cannot break the line.
TEST_F(CliInProcess, DeviceTextIsShownSafely)
{
    const std::string name = "TX_\x1B[2JZarn\xFF";
    std::vector<std::uint8_t> bytes(name.begin(), name.end());
    // The zero ends the name, so that nothing after it in the flash is shown as part of it.
    bytes.push_back(0);
    target->SetFlash(SimulatedTransmitter::kIdRecordOffset + 16, bytes);
    EXPECT_EQ(Run({"info"}), 0);
    EXPECT_NE(StreamText(out).find("Installed firmware: TX_\\x1B[2JZarn\\xFF\n"), std::string::npos)
        << StreamText(out);
    std::rewind(out);
    EXPECT_EQ(Run({"--json", "info"}), 0);
    EXPECT_NE(StreamText(out).find("\"text\":\"TX_\\u001b[2JZarn\\ufffd\"}"), std::string::npos) << StreamText(out);
}

// The forced status is still set when the second run starts, yet that run must end with 5: the
// node cannot be opened for lack of permission, and this has an exit code apart from the general
// failure 1.
TEST_F(CliInProcess, FailuresAndPermission)
{
    SimFaults faults;
    faults.forcedStatus = 0x05;  // the loader refuses the image for no reason it names
    target->SetFaults(faults);
    EXPECT_EQ(Run({"upgrade", folder.File("TX_Zarn_Can_V1010.bin"), "--loader", folder.File("Zarn_TTL.zarn")}), 1);

    platform.SetOpenError(SimulatedPlatform::kTargetNode, EACCES);
    EXPECT_EQ(Run({"info"}), 5);
}

}  // namespace
