// Recordings in-process: the file keeps what the recorder saw, a file cut short reads up to its
// last whole entry, and the replay answers what was recorded until the first command that differs.
#include "boot/daverivur.h"
#include "recording/RecordingFile.h"
#include "recording/RecordingFormat.h"
#include "recording/RecordingPlatform.h"
#include "recording/ReplayPlatform.h"
#include "recording/Sha256.h"
#include "session/StreamTraceSink.h"
#include "session/VirtualClock.h"
#include "sim/SimulatedPlatform.h"
#include "sim/SimulatedTransmitter.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace {

// Fixed digests pin the algorithm itself. The recording tests below use Sha256Hex for the expected
// value too, so they would agree even with a wrong digest.
TEST(Sha256, KnownDigests)
{
    const std::string abc = "abc";
    EXPECT_EQ(Sha256Hex({}), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(Sha256Hex(std::span(reinterpret_cast<const std::uint8_t*>(abc.data()), abc.size())),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // 56 bytes: the length no longer fits the first padding block.
    const std::string two = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
    // 56 data bytes, the 0x80 marker and the 8-byte length make 65 bytes, one more than a block
    // holds, so the padding runs into a second block.
    EXPECT_EQ(Sha256Hex(std::span(reinterpret_cast<const std::uint8_t*>(two.data()), two.size())),
              "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
    // 100,000 bytes are 1,562 blocks of 64 and 32 bytes more. The pattern repeats every 251 bytes,
    // out of step with the blocks, so neighbouring blocks differ.
    std::vector<std::uint8_t> many(100000);
    for (std::size_t i = 0; i < many.size(); ++i)
        many[i] = static_cast<std::uint8_t>(i % 251);
    EXPECT_EQ(Sha256Hex(many), "cd2df694e424bc7968cc37f47751019e5ca0cd1bdf2e479ea537c3a1c32ee1aa");
}

TEST(RecordingFormat, Base64AndHexGoBothWaysAndRefuseWhatIsNone)
{
    // Lengths 0 to 3 take Base64 through its paddings: none, two signs, one sign, none. The empty
    // text must come back as an empty value, not as a refusal.
    for (const std::string text : {"", "a", "ab", "abc", "abcd", "\xff\x00\x7f"}) {
        const std::vector<std::uint8_t> bytes(text.begin(), text.end());
        EXPECT_EQ(FromBase64(Base64Text(bytes)), bytes) << text;
        EXPECT_EQ(FromHex(HexText(bytes)), bytes) << text;
    }
    // A round trip would also pass with a wrong alphabet used both ways; this fixed pair ties the
    // text to the standard one.
    EXPECT_EQ(Base64Text(std::vector<std::uint8_t>{'M', 'a', 'n'}), "TWFu");
    // In turn: a length that is no multiple of four, data after a padding sign, and a character
    // outside the alphabet.
    for (const std::string bad : {"TWF", "TW=u", "T!Fu"})
        EXPECT_FALSE(FromBase64(bad)) << bad;
    // First a character that is no hexadecimal digit, then an odd number of digits.
    EXPECT_FALSE(FromHex("0g"));
    EXPECT_FALSE(FromHex("012"));
}

// A simulated transmitter with a recording of what is sent to it.
struct Recorded {
    // Builds a chain: the simulated target, a platform that offers it, and a recording platform
    // around that, which feeds the recorder. Callers keep the object in a scope of its own, so
    // that it is destroyed before they read the file.
    explicit Recorded(const std::filesystem::path& path, SimConfig config = {})
        : target(std::make_shared<SimulatedTransmitter>(clock, config)), simulated(target)
    {
        std::string error;
        RecordingHeader header;
        header.program = "test";
        header.request = {{"arguments", {"info"}}};
        recorder = Recorder::Create(path.string(), header, clock, error);
        EXPECT_TRUE(recorder) << error;
        platform = std::make_unique<RecordingPlatform>(simulated, recorder);
    }
    // The order of the members matters: the target is built with the clock and the simulated
    // platform with the target. Destruction runs the other way, so the recording platform goes
    // while the parts below it still exist.
    VirtualClock clock;
    std::shared_ptr<SimulatedTransmitter> target;
    SimulatedPlatform simulated;
    std::shared_ptr<Recorder> recorder;
    std::unique_ptr<RecordingPlatform> platform;
};

// What a short session sends: the probe, the chip id, an identity read, a small and a large
// write; then the transmitter is unplugged and one more probe fails.
void ShortSession(DevicePlatform& platform, std::vector<std::vector<std::uint8_t>>& replies, bool unplug,
                  SimulatedTransmitter* target)
{
    NullTraceSink trace;
    (void)platform.Scan();
    // One scan comes before the commands and one after the large write, so a recording of the
    // session has the arrival ahead of the first command and the removal ahead of the last probe.
    const DeviceHandle device = platform.OpenNode(SimulatedPlatform::kTargetNode);
    ASSERT_TRUE(device);
    std::vector<std::uint8_t> reply(8), scratch(kScratchReplyLength), record(256);
    EXPECT_TRUE(IbrProbe(device, reply));
    EXPECT_TRUE(IbrReadChipId(device, trace, reply));
    // The caller gets three replies to compare between runs: the chip id, the 256 bytes read, and
    // one byte that is 1 or 0 for the last probe.
    replies.push_back(reply);
    EXPECT_TRUE(IbrSetAddress(device, 0x40040000, scratch));
    EXPECT_TRUE(IbrRead(device, trace, 256, record));
    replies.push_back(record);
    // The sizes cover both ways of keeping sent data: 200 bytes are recorded whole, 16,384 only as
    // a digest.
    const std::vector<std::uint8_t> small(200, 0x41), large(16384, 0x42);
    EXPECT_TRUE(IbrSetSramStart(device, scratch));
    EXPECT_TRUE(IbrWrite(device, trace, small));
    EXPECT_TRUE(IbrWrite(device, trace, large));
    // A replay has no transmitter to unplug, so it passes false and null and relies on the
    // recorded removal.
    if (unplug && target)
        target->Unplug();
    (void)platform.Scan();
    // The result is handed back instead of asserted, because it depends on whether the device is
    // still there.
    replies.push_back({static_cast<std::uint8_t>(IbrProbe(device, reply))});
}

TEST(Recording, TheFileKeepsEveryCommandAndDeviceAndReadsUpToWhereItWasCut)
{
    TempFolder folder;
    const std::filesystem::path path = folder.Path() / "session.jsonl.gz";
    std::vector<std::vector<std::uint8_t>> replies;
    {
        Recorded recorded(path);
        ShortSession(*recorded.platform, replies, true, recorded.target.get());
        recorded.recorder->End(1, "Write fail");
    }
    std::string error;
    const std::optional<Recording> recording = ReadRecordingFile(path.string(), error);
    ASSERT_TRUE(recording) << error;
    EXPECT_EQ(recording->header.program, "test");
    EXPECT_FALSE(recording->truncated);
    const std::vector<RecordingEntry>& entries = recording->entries;
    // The arrival, seven commands, the removal, the failed probe and the end make 11. Commands
    // have their own numbers from 0: with the arrival as entry 0, the chip id is entry 2 but
    // command 1.
    ASSERT_EQ(entries.size(), 11u);
    EXPECT_EQ(entries[0].kind, RecordingEntry::Kind::Arrival);
    EXPECT_EQ(entries[0].device.serial, "SIM0001");
    EXPECT_EQ(entries[0].device.nodes, std::vector<std::string>{SimulatedPlatform::kTargetNode});
    EXPECT_EQ(entries[0].device.port, SimulatedPlatform::TargetPort(0));
    const RecordedCommand& chipId = entries[2].command;
    EXPECT_EQ(chipId.index, 1u);
    EXPECT_EQ(chipId.reply, replies[0]);
    EXPECT_EQ(entries[4].command.reply, replies[1]) << "a read's bytes";
    const RecordedCommand& small = entries[6].command;
    EXPECT_FALSE(small.dataIn);
    EXPECT_EQ(small.sent, std::vector<std::uint8_t>(200, 0x41)) << "short data is kept whole";
    const RecordedCommand& large = entries[7].command;
    EXPECT_TRUE(large.sent.empty()) << "long data only as its digest";
    EXPECT_EQ(large.sentSha256, Sha256Hex(std::vector<std::uint8_t>(16384, 0x42)));
    EXPECT_EQ(entries[8].kind, RecordingEntry::Kind::Removal);
    EXPECT_FALSE(entries[9].command.completed) << "the probe after the unplug";
    EXPECT_NE(entries[9].command.error, 0);
    EXPECT_EQ(entries[10].kind, RecordingEntry::Kind::End);
    EXPECT_EQ(entries[10].message, "Write fail");

    // A program killed while writing leaves a compressed file that ends early.
    std::ifstream in(path, std::ios::binary);
    const std::string whole{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const std::filesystem::path cut = folder.Path() / "cut.jsonl.gz";
    // The unnamed stream is destroyed at the end of this statement, so the cut file is flushed and
    // closed before it is read.
    std::ofstream(cut, std::ios::binary) << whole.substr(0, whole.size() * 3 / 4);
    const std::optional<Recording> partial = ReadRecordingFile(cut.string(), error);
    ASSERT_TRUE(partial) << error;
    EXPECT_TRUE(partial->truncated);
    // How many entries survive depends on how the compressed data falls at the cut, so only bounds
    // are checked: more than two, fewer than the full 11.
    EXPECT_GT(partial->entries.size(), 2u);
    EXPECT_LT(partial->entries.size(), entries.size());

    // In turn: nothing at all, a foreign format, a version other than 1, and a command entry
    // without its fields. That entry has another line after it, so it is not merely the cut end of
    // a file.
    for (const char* bad : {"", "{\"format\":\"something else\",\"version\":1}\n",
                            "{\"format\":\"vedarer-ovov recording\",\"version\":2}\n",
                            "{\"format\":\"vedarer-ovov recording\",\"version\":1}\n{\"type\":\"command\"}\n{}\n"}) {
        // Cleared so that a text found afterwards must come from this refusal.
        error.clear();
        EXPECT_FALSE(ParseRecording(bad, error)) << bad;
        EXPECT_FALSE(error.empty());
    }
}

// Makes the recording that the replay tests run against, ending with the unplug. End is not called
// here, and the file must still read back. EXPECT does not return, so after a failed read the
// caller gets an empty recording instead of an access to an empty optional.
Recording RecordShortSession(const std::filesystem::path& path)
{
    std::vector<std::vector<std::uint8_t>> replies;
    {
        Recorded recorded(path);
        ShortSession(*recorded.platform, replies, true, recorded.target.get());
    }
    std::string error;
    std::optional<Recording> recording = ReadRecordingFile(path.string(), error);
    EXPECT_TRUE(recording) << error;
    return recording.value_or(Recording{});
}

TEST(Replay, AnswersWhatWasRecordedWithTheDevicesAtTheirPlaces)
{
    TempFolder folder;
    const Recording recording = RecordShortSession(folder.Path() / "session.jsonl");
    VirtualClock clock;
    ReplayPlatform replay(recording, &clock);
    std::vector<std::vector<std::uint8_t>> replies;
    // This scan is one more than the recorded session made; an extra scan must not count as a
    // difference, since the replay compares commands.
    ASSERT_EQ(replay.Scan().UsbDevices().size(), 1u) << "there from the start";
    ShortSession(replay, replies, false, nullptr);
    std::vector<std::vector<std::uint8_t>> recorded;
    {
        // The same session once more on a fresh transmitter: the same answers.
        Recorded again(folder.Path() / "again.jsonl");
        // The comparison relies on the simulated transmitter giving the same answers to the same
        // commands when it starts fresh.
        ShortSession(*again.platform, recorded, true, again.target.get());
    }
    EXPECT_EQ(replies, recorded);
    EXPECT_EQ(replies.back(), std::vector<std::uint8_t>{0}) << "the probe after the removal fails as it did";
    EXPECT_TRUE(replay.Scan().UsbDevices().empty()) << "removed where it was";
    // No value means that no command differed and no recorded command was left unsent.
    EXPECT_EQ(replay.Finish(), std::nullopt);
}

// Each way a run can differ from its recording stops the replay and names the first difference.
TEST(Replay, TheFirstCommandThatDiffersStopsItAndIsNamed)
{
    TempFolder folder;
    const Recording recording = RecordShortSession(folder.Path() / "session.jsonl");
    NullTraceSink trace;
    std::vector<std::uint8_t> reply(8), scratch(kScratchReplyLength), record(256);
    struct Case {
        const char* name;
        std::function<void(const DeviceHandle&)> run;
        std::string difference;
    };
    // Numbers appear in the commands lowest byte first: address 0x40040000 as 00 00 04 40, length
    // 256 as 00 01 and 128 as 80 00. A run has to repeat the recording up to the command it
    // changes, because the first difference is the one reported.
    const std::vector<Case> cases{
        {"another order", [&](const DeviceHandle& d) { IbrReadChipId(d, trace, reply); },
         "command 0 differs from the recording: recorded: 06 51 01 00 00 00 00 00 00 00 in 8 bytes, sent: "
         "06 85 00 00 00 00 00 00 00 00 in 8 bytes"},
        {"another address",
         [&](const DeviceHandle& d) {
             IbrProbe(d, reply);
             IbrReadChipId(d, trace, reply);
             IbrSetAddress(d, 0x40050000, scratch);
         },
         "command 2 differs from the recording: recorded: 06 55 00 00 04 40 00 00 00 00 in 3583 bytes, sent: "
         "06 55 00 00 05 40 00 00 00 00 in 3583 bytes"},
        {"another length",
         [&](const DeviceHandle& d) {
             IbrProbe(d, reply);
             IbrReadChipId(d, trace, reply);
             IbrSetAddress(d, 0x40040000, scratch);
             IbrRead(d, trace, 128, record);
         },
         "command 3 differs from the recording: recorded: 06 71 00 01 00 00 00 00 00 00 in 256 bytes, sent: "
         "06 71 80 00 00 00 00 00 00 00 in 128 bytes"},
        {"other data",
         [&](const DeviceHandle& d) {
             IbrProbe(d, reply);
             IbrReadChipId(d, trace, reply);
             IbrSetAddress(d, 0x40040000, scratch);
             IbrRead(d, trace, 256, record);
             IbrSetSramStart(d, scratch);
             std::vector<std::uint8_t> small(200, 0x41);
             // Short data is recorded whole, so the replay can name the byte and both values.
             small[17] = 0x40;
             IbrWrite(d, trace, small);
         },
         "command 5 differs from the recording: the data sent differs at byte 17: recorded 0x41, sent 0x40"},
        {"run ends early", [&](const DeviceHandle& d) { IbrProbe(d, reply); },
         "command 1 differs from the recording: recorded: 06 85 00 00 00 00 00 00 00 00 in 8 bytes, sent: "
         "nothing (the run ended)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs a new replay, because one that has met a difference gives no more
        // answers.
        ReplayPlatform replay(recording);
        const DeviceHandle device = replay.OpenNode(SimulatedPlatform::kTargetNode);
        ASSERT_TRUE(device);
        c.run(device);
        // Finish has to come before the probe below: a run that stops early differs only once the
        // replay is told that nothing more will come, and the probe would count as a further
        // command.
        EXPECT_EQ(replay.Finish(), c.difference);
        EXPECT_FALSE(IbrProbe(device, reply)) << "nothing is answered after the difference";
        // After a difference the device is gone from the scan as well, although the recorded
        // removal was not reached.
        EXPECT_TRUE(replay.Scan().UsbDevices().empty());
    }

    // A long write differs by its digest.
    ReplayPlatform replay(recording);
    const DeviceHandle device = replay.OpenNode(SimulatedPlatform::kTargetNode);
    std::vector<std::vector<std::uint8_t>> ignored;
    // Commands 0 to 5 go out as recorded, so that the large write, command 6, is the first to
    // differ.
    IbrProbe(device, reply);
    IbrReadChipId(device, trace, reply);
    IbrSetAddress(device, 0x40040000, scratch);
    IbrRead(device, trace, 256, record);
    IbrSetSramStart(device, scratch);
    IbrWrite(device, trace, std::vector<std::uint8_t>(200, 0x41));
    // The length is the same and the bytes are 0x43 instead of 0x42. The recording holds only the
    // digest of the long data, so the message gives digests and no byte position.
    EXPECT_FALSE(IbrWrite(device, trace, std::vector<std::uint8_t>(16384, 0x43)));
    // With a start position of 0, rfind can match only at the beginning, so the text is compared
    // up to where the sent digest starts.
    EXPECT_EQ(
        replay.Mismatch()->rfind("command 6 differs from the recording: the data sent differs: recorded SHA-256 " +
                                     Sha256Hex(std::vector<std::uint8_t>(16384, 0x42)) + ", sent SHA-256 ",
                                 0),
        0u)
        << *replay.Mismatch();
}

}  // namespace
