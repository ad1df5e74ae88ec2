// Recordings through the command line: every operation recorded on the simulated transmitter
// replays elsewhere to the same end; a replay that sends something else stops with exit status 3;
// a failed session replays to the same failure; `recording show` shows device text escaped.
#include "boot/daverivur.h"
#include "cli/CliRecording.h"
#include "cli/CliRunner.h"
#include "recording/RecordingFile.h"
#include "recording/RecordingPlatform.h"
#include "recording/Sha256.h"
#include "session/StreamTraceSink.h"
#include "session/VirtualClock.h"
#include "sim/SampleFiles.h"
#include "sim/SimulatedPlatform.h"
#include "sim/SimulatedTransmitter.h"
#include "tests/cli/RunProcess.h"
#include "tests/cli/TempStreams.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>

namespace {

namespace fs = std::filesystem;

// Binary mode keeps the bytes as they are, so two files can be compared exactly. A file that
// cannot be opened reads as empty text.
std::string ReadText(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// A folder with the sample image and loader, and a small SRAM program.
fs::path Workplace(const fs::path& path)
{
    fs::create_directories(path);
    WriteSampleFiles(path);
    // 5000 bytes fit within the 32768 that the sram command accepts. The second argument gives the
    // program other contents than the default sample image.
    WriteBytes(path / "program.bin", MakeSampleImage(5000, 7));
    return path;
}

// Runs the program as a separate process with `folder` as its working directory. Bare file names,
// in `args` or in a recorded command line, then mean the files of that folder, which is what lets
// one recording be replayed against a second set of files.
ProcessResult Ovov(const fs::path& folder, const std::vector<std::string>& args)
{
    return RunProcess(OVOV_BINARY, args, folder.string());
}

TEST(OvovRecording, EveryOperationRecordedOnTheSimulatorReplaysElsewhereToTheSameEnd)
{
    TempFolder temp;
    const std::vector<std::vector<std::string>> operations{
        {"list"},
        {"info"},
        {"read-id"},
        {"upgrade"},
        {"upgrade", "--serial", "00FF", "--serial-offset", "1F0000", "--json"},
        {"write-id", "TX_Zarn_Can_V1010.bin"},
        {"sram", "program.bin"},
        {"dump", "flash.bin", "--size", "64K"},
    };
    // One number serves both folders of a pair: `recorded` uses it, then `elsewhere` uses it and
    // steps on, giving recorded0 with elsewhere0, then recorded1 with elsewhere1. Fresh folders
    // keep the flash.bin or session of one operation out of the next.
    int n = 0;
    for (const std::vector<std::string>& operation : operations) {
        SCOPED_TRACE(testing::PrintToString(operation));
        const fs::path recorded = Workplace(temp.Path() / ("recorded" + std::to_string(n)));
        const fs::path elsewhere = Workplace(temp.Path() / ("elsewhere" + std::to_string(n++)));
        // Options of the whole run come first; the operation follows with its own options, as in
        // `--record session.jsonl.gz dump flash.bin --size 64K`.
        std::vector<std::string> args{"--virtual-time", "--simulate", "--record", "session.jsonl.gz"};
        args.insert(args.end(), operation.begin(), operation.end());
        const ProcessResult original = Ovov(recorded, args);
        // An ASSERT, because after a failed run there may be no whole recording to copy and the
        // replay would prove nothing.
        ASSERT_EQ(original.exitCode, 0) << original.err;
        // The recording alone crosses over. The image, the loader and program.bin are the second
        // folder's own copies with the same contents.
        fs::copy_file(recorded / "session.jsonl.gz", elsewhere / "session.jsonl.gz");

        // No command: the recorded one, in the folder it is run in.
        const ProcessResult replayed = Ovov(elsewhere, {"--replay", "session.jsonl.gz"});
        EXPECT_EQ(replayed.exitCode, 0) << replayed.err;
        // The whole text must agree, including the elapsed time an upgrade reports, although the
        // replay is not given --virtual-time.
        EXPECT_EQ(replayed.out, original.out);
        // A dump's result is a file. It was not copied across, so the one compared here was
        // written by the replay itself.
        if (operation.front() == "dump") {
            EXPECT_EQ(ReadText(elsewhere / "flash.bin"), ReadText(recorded / "flash.bin"));
        }
    }
}

// The deliberate break: another image under the same name sends other data at the first write of
// the code; the replay names that command and stops.
TEST(OvovRecording, AReplayThatSendsSomethingElseStopsWithExitStatusThreeAndNamesIt)
{
    TempFolder temp;
    const fs::path recorded = Workplace(temp.Path() / "recorded");
    const fs::path elsewhere = Workplace(temp.Path() / "elsewhere");
    ASSERT_EQ(Ovov(recorded, {"--virtual-time", "--simulate", "--record", "upgrade.jsonl.gz", "upgrade"}).exitCode, 0);
    fs::copy_file(recorded / "upgrade.jsonl.gz", elsewhere / "upgrade.jsonl.gz");
    // The size stays that of the sample image so that the contents alone differ; another length
    // could stop the replay at a different command and for a different reason.
    WriteBytes(elsewhere / kSampleImageName, MakeSampleImage(MakeSampleImage().size(), 99));

    const ProcessResult replayed = Ovov(elsewhere, {"--replay", "upgrade.jsonl.gz"});
    EXPECT_EQ(replayed.exitCode, 3) << replayed.out << replayed.err;
    const std::string expected = "ovov: the replay stopped: command ";
    const std::size_t at = replayed.err.find(expected);
    ASSERT_NE(at, std::string::npos) << replayed.err;
    // The search continues from the prefix found above, so the two texts must come in this order.
    // The command's number between them is left open.
    EXPECT_NE(replayed.err.find(" differs from the recording: the data sent differs: recorded SHA-256 ", at),
              std::string::npos)
        << replayed.err;
    EXPECT_EQ(replayed.out.find("verified"), std::string::npos) << replayed.out;
}

// A read-back that does not match, recorded in-process (the simulator's fault), replays through
// the program to the same exit status and message.
TEST(OvovRecording, AFailedReadBackReplaysToTheSameFailure)
{
    TempFolder temp;
    const fs::path recorded = Workplace(temp.Path() / "recorded");
    const fs::path elsewhere = Workplace(temp.Path() / "elsewhere");
    const std::string path = (recorded / "failed.jsonl.gz").string();
    // Full paths, because this run takes place in the test's own process and not in the recorded
    // folder. For the replay, a command line with bare names is passed explicitly: the recorded
    // one would lead back to this folder's files.
    const std::vector<std::string> args{"upgrade", (recorded / kSampleImageName).string(), "--loader",
                                        (recorded / kSampleLoaderName).string()};
    std::string message;
    {
        // Declared first and so destroyed last, after the transmitter, the recorder and the
        // session that were given it. The block closes before the file is copied, which lets go of
        // the recorder held here.
        VirtualClock clock;
        auto target = std::make_shared<SimulatedTransmitter>(clock);
        SimFaults faults;
        faults.flipInRead = 3;  // a read of the read-back
        faults.flipOffset = 100;
        target->SetFaults(faults);
        SimulatedPlatform simulated(target);
        std::string error;
        const std::shared_ptr<Recorder> recorder =
            Recorder::Create(path, CliRecordingHeader(kOvovVersion, args), clock, error);
        ASSERT_TRUE(recorder) << error;
        // The runner gets this wrapper in place of the simulator, so its dealings with the
        // transmitter pass through the recorder.
        RecordingPlatform platform(simulated, recorder);
        const CliParse parse = ParseCommandLine(args);
        TempStreams streams;
        CliOutput output(streams.Streams(), false, false);
        ConsoleObserver observer(output.Events(), output.People(), false);
        NullTraceSink trace;
        TargetSession session(observer, trace, clock);
        // The session is built with the observer, so the observer can learn of the session only
        // afterwards. This has to happen before the runner starts.
        observer.AttachSession(&session);
        int status = 0;
        {
            // The runner's scope ends before End() is called, so nothing done on its destruction
            // can follow the end entry.
            CliRunner runner(parse.options, platform, session, observer, output);
            status = runner.Run();
        }
        ASSERT_EQ(status, 1);
        message = observer.LastMessage();
        recorder->End(status, message);
    }
    // An empty message would be found in any output, and the last check below would then prove
    // nothing.
    ASSERT_FALSE(message.empty());
    fs::copy_file(path, elsewhere / "failed.jsonl.gz");
    const ProcessResult replayed =
        Ovov(elsewhere, {"--replay", "failed.jsonl.gz", "upgrade", kSampleImageName, "--loader", kSampleLoaderName});
    EXPECT_EQ(replayed.exitCode, 1) << replayed.out << replayed.err;
    EXPECT_NE((replayed.out + replayed.err).find(message), std::string::npos) << message << "\n"
                                                                              << replayed.out << replayed.err;
}

// The kernel stage's recordings (tests/recordings/kernel), replayed in a folder with the files the
// emulator had: each ends as it did under the real kernel.
fs::path KernelWorkplace(const fs::path& path)
{
    fs::create_directories(path / "small");
    const std::vector<std::uint8_t> image = MakeSampleImage();
    // 20000 bytes is the size that the upgrade case's outcome line and the flash check further
    // down count on.
    WriteBytes(path / "small" / kSampleImageName, std::span(image).first(20000));
    WriteBytes(path / "small" / "program.bin", std::span(image).first(3000));
    WriteBytes(path / kSampleLoaderName, MakeSampleLoader());
    return path;
}

// Uses EXPECT because a failing ASSERT returns without a value, which a function with a result
// cannot do. Callers therefore ASSERT the optional before they look inside it.
std::optional<Recording> KernelRecording(const std::string& name)
{
    std::string error;
    std::optional<Recording> recording =
        ReadRecordingFile(std::string(OVOV_RECORDINGS) + "/kernel/" + name + ".jsonl.gz", error);
    EXPECT_TRUE(recording) << name << ": " << error;
    return recording;
}

TEST(OvovRecording, RecordingsOfTheRealKernelReplayToTheirEnds)
{
    TempFolder temp;
    const fs::path folder = KernelWorkplace(temp.Path());
    // `says` is a text the output must contain. An empty one is found in any output; those cases
    // rest on the exit status and on the message of the recording's end entry.
    const struct {
        const char* name;
        int exitCode;
        const char* says;
    } cases[] = {
        {"info", 0, "Installed firmware: TX_Zarn_Can_V1000"},
        {"sram", 0, ""},
        {"upgrade", 0, "Upgraded TX_Zarn_Can_V1000 -> TX_Zarn_Can_V1010: 20000 bytes written and verified in "},
        {"readback", 1, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<Recording> recording = KernelRecording(c.name);
        ASSERT_TRUE(recording);
        ASSERT_FALSE(recording->truncated);
        const RecordingEntry& end = recording->entries.back();
        // The exit status and message compared below belong to an end entry, so the kind is
        // settled before they are read.
        ASSERT_EQ(end.kind, RecordingEntry::Kind::End);
        EXPECT_EQ(end.exitStatus, c.exitCode);

        const ProcessResult replayed =
            Ovov(folder, {"--replay", std::string(OVOV_RECORDINGS) + "/kernel/" + c.name + ".jsonl.gz"});
        EXPECT_EQ(replayed.exitCode, c.exitCode) << replayed.out << replayed.err;
        const std::string said = replayed.out + replayed.err;
        EXPECT_NE(said.find(c.says), std::string::npos) << said;
        EXPECT_NE(said.find(end.message), std::string::npos) << "the same message: " << end.message << "\n" << said;
        if (c.exitCode != 0) {
            EXPECT_EQ(said.find("verified"), std::string::npos) << said;
        }
    }
}

// What the upgrade's recording says was written to the flash and read back from it is the image,
// byte for byte (the writes by their digests), all of it.
TEST(OvovRecording, TheFlashTheKernelsUpgradeRecordingDescribesIsTheImage)
{
    const std::optional<Recording> recording = KernelRecording("upgrade");
    ASSERT_TRUE(recording);
    const std::vector<std::uint8_t> whole = MakeSampleImage();
    const std::span<const std::uint8_t> image = std::span(whole).first(20000);
    // The flash address as the transmitter would hold it: Set Address loads it, and a completed
    // write, read or block erase moves it on. Entries must be taken in their recorded order, since
    // a write does not carry its own address.
    std::uint32_t address = 0;
    std::vector<bool> written(image.size()), readBack(image.size());
    for (const RecordingEntry& entry : recording->entries) {
        // A command that did not complete neither moves the address nor counts as having written
        // or read something.
        if (entry.kind != RecordingEntry::Kind::Command || !entry.command.completed)
            continue;
        const RecordedCommand& command = entry.command;
        const std::uint32_t offset = address - kFlashStart;
        // For an address below kFlashStart the unsigned subtraction wraps to a large number. The
        // first comparison rules that out, so `offset` may be used wherever `inImage` holds.
        const bool inImage = address >= kFlashStart && offset < image.size();
        switch (command.cdb[1]) {
        case ibr::kSetAddress:
            // The address lies in bytes 2 to 5 of the command, lowest byte first: 10 00 00 40
            // gives 0x40000010.
            address = std::uint32_t(command.cdb[2]) | std::uint32_t(command.cdb[3]) << 8 |
                      std::uint32_t(command.cdb[4]) << 16 | std::uint32_t(command.cdb[5]) << 24;
            break;
        case ibr::kWrite:
            if (inImage) {
                // Whole when short (the end of the image, its padding after it), by digest otherwise.
                const std::size_t length = std::min<std::size_t>(command.length, image.size() - offset);
                const std::span<const std::uint8_t> part = image.subspan(offset, length);
                if (!command.sent.empty())
                    EXPECT_TRUE(std::equal(part.begin(), part.end(), command.sent.begin()))
                        << "write at 0x" << std::hex << offset;
                else if (length == command.length)
                    EXPECT_EQ(command.sentSha256, Sha256Hex(part)) << "write at 0x" << std::hex << offset;
                else
                    ADD_FAILURE() << "a long write past the image's end at 0x" << std::hex << offset;
                std::fill(written.begin() + offset, written.begin() + offset + length, true);
            }
            // Moves on by the full length, padding included and also outside the image, or the
            // next write would be placed wrongly.
            address += command.length;
            break;
        case ibr::kRead:
            if (inImage) {
                // Goes by the bytes that came back, not by the length asked for, so a short reply
                // marks no more than it holds as read back.
                const std::size_t length = std::min<std::size_t>(command.reply.size(), image.size() - offset);
                EXPECT_TRUE(std::equal(image.begin() + offset, image.begin() + offset + length, command.reply.begin()))
                    << "the read at 0x" << std::hex << offset;
                std::fill(readBack.begin() + offset, readBack.begin() + offset + length, true);
            }
            address += command.length;
            break;
        // An erase moves the address by its 64 KiB block. Leaving this out would misplace a write
        // that follows without a new Set Address.
        case ibr::kBlockErase: address += 64 * 1024; break;
        default: break;
        }
    }
    // The comparisons above judge just the ranges that were touched; a gap shows up here, as a
    // flag that is still false.
    EXPECT_EQ(std::count(written.begin(), written.end(), false), 0) << "every byte of the image was written";
    EXPECT_EQ(std::count(readBack.begin(), readBack.end(), false), 0) << "and read back";
}

TEST(OvovRecording, ShowPrintsItReadablyWithDeviceTextEscaped)
{
    TempFolder temp;
    const fs::path file = temp.Path() / "hand.jsonl";
    std::ofstream(file)
        << R"({"format":"vedarer-ovov recording","version":1,"program":"ovov (Vedarer Ovov) 1.4","started":"2026-01-02T03:04:05Z","request":{"program":"ovov","arguments":["info"]}})"
           "\n"
        << R"({"type":"arrival","port":"/sys/devices/usb1/1-1","instance":"USB\\VID_0416&PID_B190\\X","vid":"0416","pid":"b190","serial":"\u001b[2JX","product":"Boot Device","nodes":["/dev/sg1"]})"
           "\n"
        << R"({"type":"command","index":0,"node":"/dev/sg1","cdb":"06510100000000000000","dir":"in","length":8,"timeout":1,"completed":true,"status":0,"sense":"","residual":0,"host":0,"reply":"AQIDBAUGBwg=","ms":3})"
           "\n"
        << R"({"type":"end","exit":0,"message":""})"
           "\n";
    const ProcessResult shown = Ovov(temp.Path(), {"recording", "show", "hand.jsonl"});
    ASSERT_EQ(shown.exitCode, 0) << shown.err;
    EXPECT_EQ(shown.out.find('\x1b'), std::string::npos) << "no terminal escape gets through";
    // The expected lines show the command's hex digits in pairs, the reply as separate bytes, and
    // the escape character of the serial as the four visible characters \x1B.
    for (const char* text :
         {"Request: ovov info", "serial \\x1B[2JX",
          "#0 /dev/sg1  06 51 01 00 00 00 00 00 00 00  in 8  1 s  -> GOOD  reply: 01 02 03 04 05 06 07 08  (3 ms)",
          "ended: exit status 0", "1 commands"})
        EXPECT_NE(shown.out.find(text), std::string::npos) << text << "\n" << shown.out;

    EXPECT_EQ(Ovov(temp.Path(), {"recording", "show", "missing.jsonl"}).exitCode, 2);
    const ProcessResult help = Ovov(temp.Path(), {"--help"});
    EXPECT_NE(help.out.find("firmware bytes"), std::string::npos) << "help says what a recording holds";
}

}  // namespace
