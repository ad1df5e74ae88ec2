/*
 * Checks what a user or a script sees of a run: exit status, last line, JSON events, files and the
 * contents of the simulated flash. The OvovProcess tests start the program afresh for each command
 * line and judge its output. The CliInProcess tests build observer, session and runner themselves
 * around a simulated transmitter, so they can inject faults and inspect its flash and the commands
 * it saw. There the transmitter, the clock and the captured streams live on between runs of one
 * test, so a test that runs more than once clears the streams or replaces the transmitter where
 * that matters.
 */
#include "boot/daverivur.h"
#include "cli/CliOutput.h"
#include "cli/CliRunner.h"
#include "session/StreamTraceSink.h"
#include "session/VirtualClock.h"
#include "sim/SampleFiles.h"
#include "sim/SimulatedPlatform.h"
#include "sim/SimulatedTransmitter.h"
#include "tests/cli/RunProcess.h"
#include "tests/cli/TempStreams.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>

namespace {

namespace fs = std::filesystem;

// A working folder with the sample image and loader, as a user keeps them beside the tool.
class SampleFolder {
public:
    // The process number and the test's name make the folder's name, so tests running in parallel
    // stay apart. Removing it first clears what an earlier process with the same number may have
    // left.
    SampleFolder()
    {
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

// A file that cannot be opened gives an empty vector, so a missing dump fails the comparison of
// contents or size.
std::vector<std::uint8_t> ReadAll(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Runs the program in the sample folder, where it finds the image and the loader without being
// given a path. Virtual time spares the tests the simulated transmitter's real pace; it is
// accepted only together with --simulate.
ProcessResult Ovov(const SampleFolder& folder, std::vector<std::string> args)
{
    args.insert(args.begin(), "--virtual-time");
    return RunProcess(OVOV_BINARY, args, folder.Path());
}

TEST(OvovProcess, ExitCodes)
{
    SampleFolder folder;
    // A valid image name with a version below the simulated transmitter's V1000, which is what
    // makes the upgrade a downgrade.
    WriteBytes(folder.File("TX_Zarn_Can_V0990.bin"), MakeSampleImage(5000));
    struct Case {
        std::vector<std::string> args;
        int exitCode;
    };
    // Status 2 stands for input that cannot be used, 3 for a device that is not there and 4 for a
    // refusal. Other_V2000.bin was not created in this folder and still gives 4, not 2: its name
    // is judged before the file is looked for.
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
        const ProcessResult result = Ovov(folder, c.args);
        EXPECT_EQ(result.exitCode, c.exitCode) << testing::PrintToString(c.args) << "\n" << result.err;
    }
}

// Parses standard output line by line. The parser throws on a line that is not JSON, so text for
// people that strays into this stream fails the test.
std::vector<JsonObject> JsonEvents(const std::string& out)
{
    std::vector<JsonObject> events;
    std::istringstream stream(out);
    for (std::string line; std::getline(stream, line);)
        events.push_back(JsonObject::parse(line));
    return events;
}

// Where the first event of that name and text is, or the number of events.
std::ptrdiff_t IndexOf(const std::vector<JsonObject>& events, const std::string& name, const std::string& text)
{
    // The default value in value() lets events without a text pass through the search; reading the
    // key directly would not do for them.
    return std::find_if(events.begin(), events.end(),
                        [&](const JsonObject& e) { return e["event"] == name && e.value("text", "") == text; }) -
           events.begin();
}

TEST(OvovProcess, JsonEventsOfAnUpgradeEndWithWhatWasDone)
{
    SampleFolder folder;
    const ProcessResult result = Ovov(folder, {"--simulate", "--json", "upgrade"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const std::vector<JsonObject> events = JsonEvents(result.out);
    ASSERT_FALSE(events.empty());
    // The list is closed: an event of a new kind fails here until its name is added, since scripts
    // depend on these names.
    const std::set<std::string> named{"status", "step",    "progress", "chip",    "installed", "identity",
                                      "text",   "message", "question", "warning", "result"};
    for (const JsonObject& event : events) {
        // The name has to be the first key of the line, not merely present.
        EXPECT_EQ(event.begin().key(), "event") << event;
        EXPECT_TRUE(named.contains(event["event"])) << event;
        if (event.contains("text")) {
            EXPECT_EQ(event["text"], TrimmedText(event["text"].get<std::string>())) << event;
        }
    }
    EXPECT_EQ(events.front(), JsonObject::parse(R"({"event":"status","control":1001,"text":"Detecting target ..."})"));
    // IndexOf gives the number of events when it finds nothing, so being below that number means
    // the event was found.
    EXPECT_LT(IndexOf(events, "chip", "Quor"), static_cast<std::ptrdiff_t>(events.size()));
    const auto erasing = IndexOf(events, "step", "Block Erasing ...");
    const auto writing = IndexOf(events, "step", "Write CODE to SPI Flash ...");
    const auto compare = IndexOf(events, "step", "Data Compare...");
    const auto complete = IndexOf(events, "step", "Complete!");
    EXPECT_LT(erasing, writing);
    EXPECT_LT(writing, compare);
    EXPECT_LT(compare, complete);
    // Closes the chain of comparisons. A missing step would have the index events.size(), and with
    // this last bound the strict order above can hold only if all four steps were found.
    EXPECT_LT(complete, static_cast<std::ptrdiff_t>(events.size()));
    // Progress names its step; the write counts the image's bytes.
    const std::int64_t imageSize = static_cast<std::int64_t>(MakeSampleImage().size());
    int counted = 0;
    // Looks only between the start of the write and the start of the compare, so the progress of
    // erasing and comparing stays out of the count.
    for (auto at = writing + 1; at < compare; ++at) {
        const JsonObject& event = events[static_cast<std::size_t>(at)];
        if (event["event"] != "progress")
            continue;
        EXPECT_EQ(event["step"], "Write CODE to SPI Flash ...");
        if (event.contains("bytes_done")) {
            ++counted;
            EXPECT_EQ(event["bytes_total"], imageSize);
            // Progress comes after each 16384 bytes and is capped at the image's size: for 181000
            // bytes the eleventh event says 180224 and the twelfth 181000, not 196608.
            EXPECT_EQ(event["bytes_done"], std::min<std::int64_t>(imageSize, counted * 16384));
        }
    }
    // Division rounded up: (181000 + 16383) / 16384 = 12, so no progress event may be missing or
    // repeated.
    EXPECT_EQ(counted, (imageSize + 16383) / 16384);
    JsonObject last = events.back();
    // The duration is checked for its range and then taken out, because the rest of the event is
    // compared as a whole.
    EXPECT_GE(last["seconds"].get<double>(), 0.0);
    last.erase("seconds");
    EXPECT_EQ(last, JsonObject::parse(R"({"event":"result","ok":true,"exit":0,"operation":"upgrade",
        "image":"./TX_Zarn_Can_V1010.bin","installed_before":"TX_Zarn_Can_V1000","installed_after":"TX_Zarn_Can_V1010",
        "bytes":)" + std::to_string(imageSize) +
                                      R"(,"written":["the identity record","the code image"],"warnings":[]})"));
    EXPECT_NE(result.err.find("Installed firmware: TX_Zarn_Can_V1010"), std::string::npos)
        << "with --json, lines for people go to standard error";
}

// The last line of a run says what happened, and never "done" when nothing was.
TEST(OvovProcess, EndsWithOneTruthfulOutcomeLine)
{
    SampleFolder folder;
    WriteBytes(folder.File("TX_Zarn_Can_V0990.bin"), MakeSampleImage(5000));
    // 300000 bytes are more than 0x40000, which is 262144, where the identity record begins. The
    // same file therefore serves for the refusal and for the run with --no-check-id.
    WriteBytes(folder.File("TX_Zarn_Can_V1020.bin"), MakeSampleImage(300000));
    WriteBytes(folder.File("d.bin"), MakeSampleImage(5000, 3));
    // Stops before the elapsed time, which the cases below do not pin down.
    const std::string upgraded =
        "Upgraded TX_Zarn_Can_V1000 -> TX_Zarn_Can_V1010: " + std::to_string(MakeSampleImage().size()) +
        " bytes written and verified in ";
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
              4,
              "Refused: The serial-number offset 0xC0000010 is outside the flash"},
             // Longer than 0x40000: it would overwrite the identity record just written.
             {{"--simulate", "--yes", "upgrade", "TX_Zarn_Can_V1020.bin"},
              4,
              "Refused: The code image is 300000 bytes long, more than 0x40000"},
             // Without the ID step the image goes alone, its own bytes at 0x40000 included.
             {{"--simulate", "--yes", "upgrade", "--no-check-id", "TX_Zarn_Can_V1020.bin"},
              0,
              ": 300000 bytes written and verified in "},
             {{"--simulate", "upgrade", "missing.bin"}, 2, "Failed: missing.bin: No such file or directory."},
             // Without the code the identity record stays: nothing was upgraded, the data image written.
             {{"--simulate", "upgrade", "--no-code", "--data", "d.bin", "--data-address", "100000"},
              0,
              "The data image was written: 5000 bytes verified in "},
             {{"--simulate", "upgrade", "--serial", "41414141", "--serial-offset", "40010"},
              4,
              "Refused: The serial number at flash offset 0x40010 would overwrite the identity record"},
             {{"--simulate", "upgrade", "--id-text", std::string(300, 'N')},
              2,
              "The identity text is 300 characters long"},
             {{"--simulate", "upgrade", "--loader", "TX_Zarn_Can_V1020.bin"},
              2,
              "300000 bytes, more than the 65536 bytes of SRAM it runs from"},
             {{"--simulate", "dump", "flash.bin", "--size", "10000"},
              0,
              "Saved 10000 bytes of the flash in flash.bin in "},
         }) {
        const ProcessResult result = Ovov(folder, c.args);
        EXPECT_EQ(result.exitCode, c.exitCode) << testing::PrintToString(c.args) << "\n" << result.err;
        // Starts the backward search at the second to last character, so that the newline ending
        // the output is passed over. For "a\nb\n" the search begins at index 2, finds the newline
        // at 1 and leaves "b\n". With a single line nothing is found and the text is taken from
        // its start.
        const std::size_t lastLine = result.out.rfind('\n', result.out.size() - 2);
        const std::string line = result.out.substr(lastLine == std::string::npos ? 0 : lastLine + 1);
        EXPECT_NE(line.find(c.lastLine), std::string::npos) << testing::PrintToString(c.args) << "\n" << result.out;
        EXPECT_EQ(result.out.find("Complete!"), std::string::npos);
        // On a failure the word must be missing from standard error as well; after a success just
        // standard output is held to this.
        if (c.exitCode != 0) {
            EXPECT_EQ(result.err.find("Complete!"), std::string::npos) << result.err;
        }
    }
}

TEST(OvovProcess, VirtualTimeOnlyWithTheSimulation)
{
    SampleFolder folder;
    const ProcessResult result =
        RunProcess(OVOV_BINARY, {"--virtual-time", "--device", "/dev/sg-nothing", "info"}, folder.Path());
    // Status 2 and not 3, although the device does not exist: the combination of options is
    // rejected before a device is opened.
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_NE(result.err.find("--virtual-time needs --simulate"), std::string::npos) << result.err;
}

TEST(OvovProcess, DumpWritesTheWholeFile)
{
    SampleFolder folder;
    const ProcessResult result = Ovov(folder, {"--simulate", "dump", "flash.bin", "--size", "10000"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const std::vector<std::uint8_t> dump = ReadAll(folder.File("flash.bin"));
    EXPECT_EQ(dump, std::vector<std::uint8_t>(10000, 0xFF)) << "a factory flash is erased up to the identity record";

    // Without --force an existing file is refused with status 4, and the next check shows that its
    // 10000 bytes were left alone. With --force the same command replaces it; 64K means 65536
    // bytes.
    EXPECT_EQ(Ovov(folder, {"--simulate", "dump", "flash.bin", "--size", "64K"}).exitCode, 4) << "the file exists";
    EXPECT_EQ(ReadAll(folder.File("flash.bin")).size(), 10000u);
    const ProcessResult forced = Ovov(folder, {"--simulate", "dump", "flash.bin", "--size", "64K", "--force"});
    ASSERT_EQ(forced.exitCode, 0) << forced.err;
    EXPECT_EQ(ReadAll(folder.File("flash.bin")).size(), 65536u);
    EXPECT_NE(forced.out.find("Saved 65536 bytes of the flash in flash.bin"), std::string::npos) << forced.out;
}

TEST(OvovProcess, HelpNamesEveryExitCode)
{
    SampleFolder folder;
    const ProcessResult result = Ovov(folder, {"--help"});
    EXPECT_EQ(result.exitCode, 0);
    // The entry with blanks around the 5 looks for that exit status as a column of the help's
    // table, not for a digit somewhere in the text.
    for (const char* text : {"list", "upgrade [IMAGE]", "--json", "70-vedarer-ovov.rules", "  5  "})
        EXPECT_NE(result.out.find(text), std::string::npos) << text;
}

// The command line in-process, to look into the simulated transmitter afterwards.
struct CliInProcess : testing::Test {
    // The device record goes into the test's folder, not into the home of whoever runs the tests.
    CliInProcess() { ::setenv("XDG_CONFIG_HOME", folder.File("config").c_str(), 1); }

    // Parses and runs one command line the way the program does, but on the fixture's transmitter,
    // clock and streams. Output, observer and session are new for each call, while the flash keeps
    // what earlier runs wrote. Text piles up in the streams until Clear() is called.
    int Run(std::vector<std::string> args)
    {
        parse = ParseCommandLine(args);
        // Tests here are about what happens after parsing, so a command line that does not parse
        // is an error of the test.
        EXPECT_EQ(parse.error, "");
        CliOutput output(streams.Streams(), parse.options.json, parse.options.quiet);
        ConsoleObserver observer(output.Events(), output.People(), parse.options.yes);
        TargetSession session(observer, trace, clock);
        // The observer exists before the session, which is built with it, so the way back is set
        // here, before the runner uses either.
        observer.AttachSession(&session);
        CliRunner runner(parse.options, *platform, session, observer, output);
        const int status = runner.Run();
        // The session ends with this function, so the next serial number is copied out for the
        // test to look at.
        nextNumber = session.m_report.Get().nextSerial;
        return status;
    }
    // Members are initialised in the order they are declared, and the order counts here: the
    // fixture's constructor needs the folder, the transmitter needs the clock, and the platform
    // needs the transmitter.
    SampleFolder folder;
    VirtualClock clock;
    NullTraceSink trace;
    std::shared_ptr<SimulatedTransmitter> target = std::make_shared<SimulatedTransmitter>(clock);
    std::unique_ptr<SimulatedPlatform> platform = std::make_unique<SimulatedPlatform>(target);

    // Another simulated transmitter, for a test that needs it to behave otherwise.
    void UseTarget(const SimConfig& config)
    {
        // Both are replaced together, because the old platform was made with the old transmitter.
        // The clock stays, and with it the virtual time that has passed.
        target = std::make_shared<SimulatedTransmitter>(clock, config);
        platform = std::make_unique<SimulatedPlatform>(target);
    }
    TempStreams streams;
    // Copied from `streams`, which therefore has to be declared before them.
    std::FILE* out = streams.out;
    std::FILE* err = streams.err;
    CliParse parse;
    std::string nextNumber;
};

TEST_F(CliInProcess, UpgradeFromBootRomLeavesTheImageAndTheNextSerialNumber)
{
    const std::string image = folder.File("TX_Zarn_Can_V1010.bin");
    EXPECT_EQ(Run({"upgrade", image, "--loader", folder.File("Zarn_TTL.zarn"), "--serial", "00FF", "--serial-offset",
                   "1F0000"}),
              0);
    const std::vector<std::uint8_t> flash = target->Flash();
    const std::vector<std::uint8_t> bytes = MakeSampleImage();
    // The image must lie at the very start of the flash, byte for byte.
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), flash.begin()));
    // The serial number is stored lowest byte first: 00FF becomes FF at 0x1F0000 and 00 at
    // 0x1F0001.
    EXPECT_EQ(flash[0x1F0000], 0xFF);
    EXPECT_EQ(flash[0x1F0001], 0x00);
    // After the upgrade the transmitter is still running the flash loader, not the firmware just
    // written.
    EXPECT_EQ(target->CurrentState(), SimulatedTransmitter::State::Loader);
    // Serial numbers count in hexadecimal, so 00FF is followed by 100; the leading zeros of the
    // input are not carried over.
    EXPECT_EQ(nextNumber, "100");
    EXPECT_NE(StreamText(out).find("Next serial number: 100\n"), std::string::npos);
}

// A status read that fails and goes on: the read-back still decides, but the result says so.
TEST_F(CliInProcess, AFailureTheUpgradeWentOnAfterIsAWarningOfTheResult)
{
    const std::vector<std::string> args{"upgrade", folder.File("TX_Zarn_Can_V1010.bin"), "--loader",
                                        folder.File("Zarn_TTL.zarn")};
    // Runs the same upgrade twice on one transmitter, first with JSON and then with text. The
    // faults are set again for each run and the streams cleared, so each output is judged alone.
    for (const bool json : {true, false}) {
        SimFaults faults;
        faults.failSubCommand = ibr::kGetStatus;
        faults.failCommand = 1;  // the status read before the first erase
        target->SetFaults(faults);
        std::vector<std::string> run = args;
        if (json)
            run.insert(run.begin(), "--json");
        streams.Clear();
        EXPECT_EQ(Run(run), 0);
        const std::string text = StreamText(out);
        if (json) {
            const JsonObject result = JsonEvents(text).back();
            EXPECT_EQ(result["ok"], true) << text;
            // The upgrade succeeds, so `ok` stays true and the failed command shows up only in
            // this list; the plain text says "with warnings" instead.
            EXPECT_EQ(result["warnings"], JsonObject::array({"Get Status FAILED#2"})) << text;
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
    // The zero ends the name. This one is shorter than the TX_Zarn_Can_V1000 it overwrites, whose
    // remaining characters would otherwise follow it.
    bytes.push_back(0);
    target->SetFlash(SimulatedTransmitter::kIdRecordOffset + 16, bytes);
    EXPECT_EQ(Run({"info"}), 0);
    // The double backslashes stand for visible characters: the output holds a backslash, an x and
    // two digits in place of the escape character and of the byte FF.
    EXPECT_NE(StreamText(out).find("Installed firmware: TX_\\x1B[2JZarn\\xFF\n"), std::string::npos) << StreamText(out);
    streams.Clear();
    EXPECT_EQ(Run({"--json", "info"}), 0);
    EXPECT_NE(StreamText(out).find("\"text\":\"TX_\\u001b[2JZarn\\ufffd\"}"), std::string::npos) << StreamText(out);
}

TEST_F(CliInProcess, FailuresAndPermission)
{
    SimFaults faults;
    faults.forcedStatus = 0x05;  // the loader refuses the image for no reason it names
    target->SetFaults(faults);
    EXPECT_EQ(Run({"upgrade", folder.File("TX_Zarn_Can_V1010.bin"), "--loader", folder.File("Zarn_TTL.zarn")}), 1);

    // The node exists but may not be opened, which has status 5 to itself, apart from the 3 of a
    // device that is not found.
    platform->SetOpenError(SimulatedPlatform::kTargetNode, EACCES);
    EXPECT_EQ(Run({"info"}), 5);
}

// A question answered Cancel and a failed write, as a script reads them: the question names both
// versions, the result what was refused or failed and what that left in the flash.
TEST_F(CliInProcess, JsonEventsOfARefusalAndOfAFailure)
{
    const std::string older = folder.File("TX_Zarn_Can_V0990.bin");
    WriteBytes(older, MakeSampleImage(5000));
    const std::string loader = folder.File("Zarn_TTL.zarn");
    // Without --yes and with nobody to ask, the question is answered with Cancel, and the run ends
    // as a refusal.
    EXPECT_EQ(Run({"--json", "upgrade", older, "--loader", loader}), 4);
    std::vector<JsonObject> events = JsonEvents(StreamText(out));
    const auto question =
        std::find_if(events.begin(), events.end(), [](const JsonObject& e) { return e["event"] == "question"; });
    ASSERT_NE(question, events.end());
    EXPECT_EQ(*question,
              JsonObject::parse(R"({"event":"question","text":"Update File Version is old!\nContinue to upgrade?",
        "answer":false,"installed_version":"TX_Zarn_Can_V1000","new_version":"TX_Zarn_Can_V0990","asked":false})"));
    JsonObject result = events.back();
    result.erase("seconds");
    // A refusal leaves `written` empty and has neither `installed_after` nor `failure`; the whole
    // object is compared, so an additional key would fail the test.
    EXPECT_EQ(result,
              JsonObject::parse(R"({"event":"result","ok":false,"exit":4,"operation":"upgrade","image":")" + older +
                                R"(","installed_before":"TX_Zarn_Can_V1000","bytes":0,"written":[],"warnings":[]})"));

    SimFaults faults;
    faults.forcedStatus = 0x05;  // the loader refuses the image for no reason it names
    target->SetFaults(faults);
    // Drops the first run's events, so that those parsed next belong to the failed upgrade alone.
    streams.Clear();
    EXPECT_EQ(Run({"--json", "upgrade", folder.File("TX_Zarn_Can_V1010.bin"), "--loader", loader}), 1);
    events = JsonEvents(StreamText(out));
    result = events.back();
    result.erase("seconds");
    // `written` names the parts on which work had begun, while `bytes` stays 0 because no image
    // was completed. Together they tell a script that the flash may have changed without holding a
    // usable image.
    EXPECT_EQ(result, JsonObject::parse(R"({"event":"result","ok":false,"exit":1,"operation":"upgrade","image":")" +
                                        folder.File("TX_Zarn_Can_V1010.bin") +
                                        R"(","installed_before":"TX_Zarn_Can_V1000","bytes":0,
        "written":["the identity record","the code image"],"failure":"Write Data to SPI Flash Failed",
        "warnings":["Get Status FAILED","Get Status FAILED","Get Status FAILED"]})"))
        << "the status stays 5 after each erase, too";
}

// Before a question, the versions it is about.
TEST_F(CliInProcess, TheQuestionShowsBothVersions)
{
    const std::string older = folder.File("TX_Zarn_Can_V0990.bin");
    WriteBytes(older, MakeSampleImage(5000));
    EXPECT_EQ(Run({"upgrade", older, "--loader", folder.File("Zarn_TTL.zarn")}), 4);
    // One search across several lines, so the versions have to stand directly before the question,
    // and the answer directly after it.
    EXPECT_NE(StreamText(err).find("Installed firmware: TX_Zarn_Can_V1000, new: TX_Zarn_Can_V0990\n"
                                   "Warning!! Update File Version is old!\nContinue to upgrade? -> Cancel\n"),
              std::string::npos)
        << StreamText(err);
}

// Input that cannot work is refused before anything is sent to the transmitter, with a message
// that names the file or value, in the order a user would fix things.
TEST_F(CliInProcess, InputIsCheckedBeforeTheTransmitterIsAskedAnything)
{
    const std::string image = folder.File("TX_Zarn_Can_V1010.bin");
    const std::string loader = folder.File("Zarn_TTL.zarn");
    const std::string missing = folder.File("missing.bin");
    const std::string empty = folder.File("TX_Zarn_Can_V1020.bin");
    const std::string other = folder.File("Other_V2000.bin");
    const std::string existing = folder.File("flash.bin");
    // The empty file and the folder below have proper image names, so they get past the check of
    // the name and fail for what they are. Other_V2000.bin is the reverse: good contents under a
    // name that is not accepted.
    WriteBytes(empty, std::vector<std::uint8_t>{});
    WriteBytes(other, MakeSampleImage(5000));
    WriteBytes(existing, std::vector<std::uint8_t>{1, 2, 3});
    WriteBytes(folder.File("empty.zarn"), std::vector<std::uint8_t>{});
    fs::create_directories(folder.File("TX_Zarn_Can_V2000.bin"));
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string message;
    };
    // Some cases have two faults, to pin down which is reported. With image and loader both
    // missing, the image is named. With --no-check-id the odd name passes, and the missing loader
    // is reported next.
    for (const Case& c : std::vector<Case>{
             {{"upgrade", missing, "--loader", folder.File("missing.zarn")},
              2,
              missing + ": No such file or directory"},
             {{"upgrade", folder.File("TX_Zarn_Can_V2000.bin"), "--loader", loader}, 2, "V2000.bin: Is a directory"},
             {{"upgrade", empty, "--loader", loader}, 2, empty + ": the file is empty"},
             {{"upgrade", other, "--loader", loader},
              4,
              "Other_V2000.bin: an image's name is TX_Zarn_Can_V and its version's digits"},
             {{"write-id", "--image", other}, 4, "Other_V2000.bin: an image's name is TX_Zarn_Can_V"},
             {{"upgrade", "--no-check-id", other, "--loader", folder.File("missing.zarn")},
              2,
              "missing.zarn (the flash loader): No such file or directory"},
             {{"upgrade", image, "--loader", folder.File("empty.zarn")},
              2,
              "empty.zarn (the flash loader): the file is empty"},
             {{"upgrade", image, "--loader", loader, "--data", missing, "--data-address", "80000"},
              2,
              "missing.bin (the data image): No such file or directory"},
             {{"upgrade", image, "--loader", loader, "--data", other, "--data-address", "80G00"},
              2,
              "Data start address \"80G00\": not a hexadecimal number of 1 to 8 digits"},
             {{"upgrade", image, "--loader", loader, "--serial", "12", "--serial-offset", "1F 0000"},
              2,
              "Serial-number offset \"1F 0000\": not a hexadecimal number"},
             {{"upgrade", image, "--loader", loader, "--serial", "123456789"},
              2,
              "Serial number \"123456789\": not a hexadecimal"},
             {{"sram", image}, 2, image + ": 181000 bytes, more than the 32768 that SRAM takes"},
             {{"dump", existing, "--size", "100"}, 4, existing + " exists; --force replaces it"},
             {{"dump", folder.File("no-folder/flash.bin"), "--size", "100"},
              2,
              "the folder " + folder.File("no-folder") + " does not exist"},
             {{"dump", folder.File("new.bin"), "--size", "64Q"}, 2, "--size 64Q: not a number of bytes"},
             {{"dump", folder.File("new.bin"), "--size", "0"}, 2, "--size 0: from 1 byte to 2097152 bytes"},
         }) {
        // The cases share one transmitter and one set of streams, so both are emptied first;
        // otherwise a command or message of an earlier case would count for this one.
        target->ClearSeenCommands();
        streams.Clear();
        EXPECT_EQ(Run(c.args), c.exitCode) << testing::PrintToString(c.args);
        const std::string shown = StreamText(err);
        EXPECT_NE(shown.find(c.message), std::string::npos) << testing::PrintToString(c.args) << "\n" << shown;
        // No command may have reached the transmitter, so the refusal came from the input alone.
        EXPECT_TRUE(target->SeenCommands().empty()) << testing::PrintToString(c.args);
    }
    // The refused dump must have left the existing file as it was.
    EXPECT_EQ(ReadAll(existing), (std::vector<std::uint8_t>{1, 2, 3}));
}

// The flash loader was started and the transmitter never came back: the run ends saying so and
// what to do about it, exit status 3.
TEST_F(CliInProcess, ATransmitterThatDoesNotComeBackAfterTheLoaderIsNamedWithWhatToDo)
{
    SimConfig config;
    // Longer than the program waits for the transmitter to return. The clock is virtual, so the
    // wait takes no real time.
    config.reenumerateDelay = std::chrono::hours(24);
    UseTarget(config);
    const std::vector<std::string> args{"upgrade", folder.File("TX_Zarn_Can_V1010.bin"), "--loader",
                                        folder.File("Zarn_TTL.zarn")};
    EXPECT_EQ(Run(args), 3);
    const std::string text = StreamText(out);
    // Compared as a whole: the failure and the advice are the one line on standard output, with no
    // step reported as done before it.
    EXPECT_EQ(text, "Failed: The transmitter did not come back after the flash loader was started. Unplug it, hold its "
                    "test button while switching it on, plug it in again, and run the upgrade once more.\n");

    std::vector<std::string> json = args;
    json.insert(json.begin(), "--json");
    // A new transmitter for the second run, because the first one was left with its loader started
    // and not yet back.
    UseTarget(config);
    streams.Clear();
    EXPECT_EQ(Run(json), 3);
    const JsonObject result = JsonEvents(StreamText(out)).back();
    EXPECT_EQ(result["exit"], 3);
    // In JSON the failure stands alone and what to do about it has its own key, `advice`; the
    // plain text joins the two in one line.
    EXPECT_EQ(result["failure"], "The transmitter did not come back after the flash loader was started");
    // The run ended before the flash was touched, so there is nothing to list.
    EXPECT_EQ(result["written"], JsonObject::array());
    EXPECT_NE(result.value("advice", "").find("hold its test button"), std::string::npos) << result;
}

}  // namespace
