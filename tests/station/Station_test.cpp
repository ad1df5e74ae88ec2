// The production line against simulated transmitters: every unit in a session of its own, pinned
// to its port, with a number of its own and a line in the audit log.
#include "boot/daverivur.h"
#include "recording/RecordingFile.h"
#include "tests/station/StationRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <set>

namespace {

using Json = nlohmann::json;

const Json* LineOf(const std::vector<Json>& lines, const std::string& port)
{
    const auto found = std::find_if(lines.begin(), lines.end(), [&](const Json& line) { return line["port"] == port; });
    return found == lines.end() ? nullptr : &*found;
}

// An image of 100000 bytes (i mod 251), longer than one read of the digest, and its SHA-256 as
// sha256sum gives it.
std::vector<std::uint8_t> ImageOfKnownDigest()
{
    std::vector<std::uint8_t> image(100000);
    for (std::size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<std::uint8_t>(i % 251);
    return image;
}
constexpr const char* kKnownDigest = "cd2df694e424bc7968cc37f47751019e5ca0cd1bdf2e479ea537c3a1c32ee1aa";

TEST(Station, UnitsOneAfterAnotherAndTwoAtOnceEachGetANumberOfTheirOwnAndALogLine)
{
    StationRig rig;
    ASSERT_TRUE(WriteBytes(rig.setup.upgrade.image, ImageOfKnownDigest()));
    for (std::size_t i = 1; i < 5; ++i)
        rig.Transmitter(i)->Unplug();
    ASSERT_EQ(rig.Start(), "");

    // Three one after another: each is unplugged before the next one comes.
    for (std::size_t i = 0; i < 3; ++i) {
        if (i > 0) {
            rig.Transmitter(i - 1)->Unplug();
            rig.Transmitter(i)->Plug();
        }
        rig.PollUntilIdle();
        ASSERT_EQ(rig.observer.Ended().size(), i + 1);
    }
    // Then two at once.
    rig.Transmitter(2)->Unplug();
    rig.Transmitter(3)->Plug();
    rig.Transmitter(4)->Plug();
    rig.PollUntilIdle();

    const std::vector<Json> lines = rig.LogLines();
    ASSERT_EQ(lines.size(), 5u);
    std::set<std::uint32_t> numbers;
    for (std::size_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        const Json* line = LineOf(lines, StationRig::Port(i));
        ASSERT_NE(line, nullptr);
        EXPECT_EQ((*line)["outcome"], "done") << line->dump();
        EXPECT_EQ((*line)["exit"], 0);
        const std::uint32_t number = std::stoul((*line)["serial"].get<std::string>(), nullptr, 16);
        EXPECT_EQ(rig.BurntNumber(i), number) << "the log names the number this transmitter got";
        numbers.insert(number);
    }
    EXPECT_EQ(numbers, (std::set<std::uint32_t>{0x100, 0x101, 0x102, 0x103, 0x104}));
    EXPECT_EQ(lines[0]["serial"], "100") << "one after another: in order";
    EXPECT_EQ(lines[2]["serial"], "102");

    // Everything a line holds, on the first one.
    const Json& first = lines[0];
    const std::regex iso(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z)");
    EXPECT_TRUE(std::regex_match(first["start"].get<std::string>(), iso)) << first["start"];
    EXPECT_TRUE(std::regex_match(first["end"].get<std::string>(), iso)) << first["end"];
    EXPECT_EQ(first["usb_serial"], "SIM0001");
    EXPECT_EQ(first["company_id"], "5a");
    EXPECT_EQ(first["chip_id"], "31");
    EXPECT_EQ(first["installed_before"], "TX_Zarn_Can_V1000");
    EXPECT_EQ(first["installed_after"], "TX_Zarn_Can_V1010");
    EXPECT_EQ(first["image"], rig.setup.upgrade.image);
    EXPECT_EQ(first["sha256"], kKnownDigest);
    EXPECT_EQ(first["serial_offset"], StationRig::kOffset);
    EXPECT_GT(first["seconds"].get<double>(), 1.5) << "the loader's restart alone takes 1.5 s";
    EXPECT_EQ(first["warnings"], Json::array());
    EXPECT_EQ(first["messages"], Json::array());

    rig.station.reset();
    const StationStateRead state = ReadStationState(rig.StatePath());
    EXPECT_EQ(state.state.next, 0x105u);
    EXPECT_TRUE(state.state.inFlight.empty()) << "every unit has ended";
}

TEST(Station, AUnitThatComesBackAsTheLoaderStaysOneUnit)
{
    StationRig rig;
    ASSERT_EQ(rig.Start(), "");
    const int generation = rig.Transmitter(0)->Generation();
    rig.PollUntilIdle();

    EXPECT_GT(rig.Transmitter(0)->Generation(), generation) << "it left and came back during its upgrade";
    EXPECT_EQ(rig.Transmitter(0)->CurrentState(), SimulatedTransmitter::State::Loader);
    EXPECT_EQ(rig.observer.Started(), std::vector<std::string>{StationRig::Port(0)});
    ASSERT_EQ(rig.LogLines().size(), 1u);
    EXPECT_EQ(rig.LogLines()[0]["outcome"], "done");
    EXPECT_EQ(rig.LogLines()[0]["serial"], "100");
}

TEST(Station, AUnitIsNotProgrammedAgainUntilItWasUnplugged)
{
    StationRig rig;
    ASSERT_EQ(rig.Start(), "");
    rig.PollUntilIdle();
    rig.Transmitter(0)->ClearSeenCommands();

    for (int i = 0; i < 3; ++i)
        rig.PollUntilIdle();
    EXPECT_EQ(rig.observer.Started().size(), 1u);
    EXPECT_TRUE(rig.Transmitter(0)->SeenCommands().empty()) << "nothing was sent to it again";

    rig.Transmitter(0)->Unplug();
    rig.station->Poll();
    rig.Transmitter(0)->Plug();
    rig.PollUntilIdle();
    ASSERT_EQ(rig.observer.Started().size(), 2u) << "plugged in again: a new unit";
    EXPECT_EQ(rig.LogLines().back()["serial"], "101");
}

TEST(Station, AFailingUnitIsRecordedWithItsMessageWhileTheOthersGoOn)
{
    StationRig rig;
    rig.Transmitter(2);
    SimFaults faults;
    faults.failSubCommand = ibr::kBlockErase;
    faults.failCommand = 1;  // the identity record's erase
    rig.Transmitter(1)->SetFaults(faults);
    ASSERT_EQ(rig.Start(), "");
    rig.PollUntilIdle();

    const std::vector<Json> lines = rig.LogLines();
    ASSERT_EQ(lines.size(), 3u);
    const Json* failed = LineOf(lines, StationRig::Port(1));
    ASSERT_NE(failed, nullptr);
    EXPECT_EQ((*failed)["outcome"], "failed");
    EXPECT_EQ((*failed)["exit"], 1);
    EXPECT_EQ((*failed)["messages"], Json::array({"Chip ID Erase FAILED"}));
    EXPECT_TRUE((*failed)["serial"].is_string()) << "a failed unit keeps its number";
    for (const std::size_t ok : {0u, 2u}) {
        const Json* line = LineOf(lines, StationRig::Port(ok));
        ASSERT_NE(line, nullptr);
        EXPECT_EQ((*line)["outcome"], "done");
        EXPECT_NE((*line)["serial"], (*failed)["serial"]);
    }
    EXPECT_EQ(rig.station->Tally().done, 2);
    EXPECT_EQ(rig.station->Tally().failed, 1);

    rig.PollUntilIdle();
    EXPECT_EQ(rig.observer.Started().size(), 3u) << "the failed unit waits to be unplugged too";
}

// The serial number's block was erased and its write failed: the flash holds no number, and the
// log does not say it was burnt.
TEST(Station, ASerialBurnThatFailsIsRecordedAsNotBurnt)
{
    StationRig rig;
    rig.Transmitter(1)->Unplug();
    ASSERT_EQ(rig.Start(), "");
    rig.PollUntilIdle();
    rig.Transmitter(1)->SetFaults(rig.SerialBurnFailsAfterItsErase(0));
    rig.Transmitter(0)->Unplug();
    rig.Transmitter(1)->Plug();
    rig.PollUntilIdle();

    const std::vector<Json> lines = rig.LogLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0]["serial_burnt"], true);
    EXPECT_EQ(lines[1]["outcome"], "failed");
    EXPECT_EQ(lines[1]["serial"], "101") << "it keeps its number";
    EXPECT_EQ(lines[1]["serial_burnt"], false);
    EXPECT_EQ(lines[1]["messages"], Json::array({"Write fail"}));
    EXPECT_EQ(rig.BurntNumber(1), 0xFFFFFFFFu) << "erased, never written";
}

TEST(Station, NoMoreUnitsAtOnceThanTheLimit)
{
    StationRig rig;
    rig.Transmitter(3);
    rig.setup.maxUnits = 2;
    ASSERT_EQ(rig.Start(), "");
    rig.PollUntilIdle();

    EXPECT_EQ(rig.observer.Ended().size(), 4u);
    EXPECT_EQ(rig.observer.MostAtOnce(), 2);
}

TEST(Station, ANumberThatCannotBeRecordedIsNotBurntAndTheStationTakesNoMoreUnits)
{
    StationRig rig;
    rig.Transmitter(1)->Unplug();
    ASSERT_EQ(rig.Start(), "");
    // The state file's folder is replaced by a plain file: nothing can be written there now.
    const auto stateFolder = rig.folder.Path() / "state";
    std::filesystem::rename(stateFolder, rig.folder.Path() / "state-moved");
    std::ofstream(stateFolder.string()) << "in the way";
    rig.PollUntilIdle();

    const std::vector<UnitRecord> ended = rig.observer.Ended();
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_EQ(ended[0].outcome, "failed");
    EXPECT_FALSE(ended[0].serial.has_value());
    ASSERT_EQ(ended[0].messages.size(), 1u);
    EXPECT_NE(ended[0].messages[0].find("no serial number was taken"), std::string::npos) << ended[0].messages[0];
    const auto flash = rig.Transmitter(0)->Flash();
    EXPECT_EQ(flash[0x1F0000], 0xFF) << "nothing was burnt";
    EXPECT_EQ(rig.Transmitter(0)->CurrentState(), SimulatedTransmitter::State::BootRom) << "nothing was started";
    EXPECT_FALSE(rig.station->Accepting());

    rig.Transmitter(1)->Plug();
    rig.PollUntilIdle();
    EXPECT_EQ(rig.observer.Started().size(), 1u);
}

// A station that ended (or crashed) while a finished transmitter stayed plugged in: the next one
// does not give it a second number.
TEST(Station, ARestartFindsAUnitThatIsAlreadyDoneAndLeavesItAlone)
{
    StationRig rig;
    ASSERT_EQ(rig.Start(), "");
    rig.PollUntilIdle();
    ASSERT_EQ(rig.LogLines().back()["outcome"], "done");

    ASSERT_EQ(rig.Restart(), "");
    rig.Transmitter(0)->ClearSeenCommands();
    rig.PollUntilIdle();
    const std::vector<Json> lines = rig.LogLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1]["outcome"], "already-done");
    EXPECT_EQ(lines[1]["serial"], "100");
    EXPECT_EQ(lines[1]["exit"], 0);
    for (const SeenCommand& seen : rig.Transmitter(0)->SeenCommands())
        EXPECT_NE(seen.SubCommand(), ibr::kBlockErase) << "nothing was erased";
    EXPECT_EQ(ReadStationState(rig.StatePath()).state.next, 0x101u) << "no number was taken";

    // Another image is not this station's work: that unit is upgraded again.
    const std::string other = (rig.folder.Path() / "TX_Zarn_Can_V1020.bin").string();
    WriteBytes(other, MakeSampleImage(90'000, 3));
    rig.setup.upgrade.image = other;
    ASSERT_EQ(rig.Restart(), "");
    rig.PollUntilIdle();
    EXPECT_EQ(rig.LogLines().back()["outcome"], "done");
    EXPECT_EQ(rig.LogLines().back()["serial"], "101");
}

// A line torn by a crash or a full disk stays as it is; what comes after it is whole lines.
TEST(Station, ATornLogLineNeitherSpoilsTheNextLineNorHidesAnInterruptedUnit)
{
    StationRig rig;
    std::filesystem::create_directories(rig.folder.Path() / "state");
    // The last station took 100 for a unit and crashed while writing that unit's line.
    std::ofstream(rig.StatePath()) << "[serial]\nnext=101\noffset=1F0000\n[unit 100]\noffset=1F0000\nport="
                                   << StationRig::Port(5) << "\nstart=2026-01-01T00:00:00.000Z\n";
    std::ofstream(rig.LogPath()) << R"({"port":")" << StationRig::Port(5)
                                 << R"(","start":"2026-01-01T00:00:00.000Z","outc)";
    ASSERT_EQ(rig.Start(std::nullopt), "");
    rig.PollUntilIdle();

    std::ifstream file(rig.LogPath());
    std::vector<std::string> texts;
    for (std::string text; std::getline(file, text);)
        texts.push_back(text);
    ASSERT_EQ(texts.size(), 3u) << "the torn line, the interrupted unit, the new unit";
    EXPECT_FALSE(Json::parse(texts[0], nullptr, false).is_object());
    const Json interrupted = Json::parse(texts[1], nullptr, false);
    const Json unit = Json::parse(texts[2], nullptr, false);
    EXPECT_EQ(interrupted.value("outcome", ""), "interrupted");
    EXPECT_EQ(interrupted.value("serial", ""), "100");
    EXPECT_EQ(unit.value("outcome", ""), "done");
    EXPECT_EQ(unit.value("serial", ""), "101");
}

}  // namespace

// With a recording folder only the failed unit's session stays there, and it holds that unit's
// failing erase; the others' recordings are removed as they end well.
TEST(Station, ARecordingFolderKeepsExactlyTheFailedUnitsRecording)
{
    StationRig rig;
    const std::filesystem::path recordings = rig.folder.Path() / "recordings";
    std::filesystem::create_directories(recordings);
    rig.setup.recordDir = recordings.string();
    rig.Transmitter(2);
    SimFaults faults;
    faults.failSubCommand = ibr::kBlockErase;
    faults.failCommand = 1;
    rig.Transmitter(1)->SetFaults(faults);
    ASSERT_EQ(rig.Start(), "");
    rig.PollUntilIdle();
    ASSERT_EQ(rig.observer.Ended().size(), 3u);

    const std::vector<std::string> kept = FilesBelow(recordings);
    ASSERT_EQ(kept.size(), 1u) << testing::PrintToString(kept);
    EXPECT_EQ(std::filesystem::path(kept[0]).filename().string().rfind("1-2-", 0), 0u) << kept[0];
    std::string error;
    const std::optional<Recording> recording = ReadRecordingFile(kept[0], error);
    ASSERT_TRUE(recording) << error;
    EXPECT_EQ(recording->header.request["port"], StationRig::Port(1));
    ASSERT_FALSE(recording->entries.empty());
    EXPECT_EQ(recording->entries.front().kind, RecordingEntry::Kind::Arrival);
    EXPECT_EQ(recording->entries.front().device.serial, "SIM0002");
    const RecordingEntry& end = recording->entries.back();
    EXPECT_EQ(end.kind, RecordingEntry::Kind::End);
    EXPECT_EQ(end.exitStatus, 1);
    EXPECT_EQ(end.message, "Chip ID Erase FAILED");
    const auto failedErase =
        std::find_if(recording->entries.begin(), recording->entries.end(), [](const RecordingEntry& e) {
            return e.kind == RecordingEntry::Kind::Command && e.command.cdb[1] == ibr::kBlockErase &&
                   !e.command.completed;
        });
    EXPECT_NE(failedErase, recording->entries.end()) << "the failing erase is on record";
}
