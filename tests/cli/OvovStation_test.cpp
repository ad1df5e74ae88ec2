// ovov station as a process: the simulated line, its events, its end on a signal, and a second
// station on the same state file.
#include "sim/SampleFiles.h"
#include "tests/cli/LiveProcess.h"
#include "tests/cli/RunProcess.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <set>

namespace {

using Json = nlohmann::json;

// Gives each test its own folder with the sample files, a state file and a log. The paths are the
// same for every station a test starts, so a second station meets the state and the log that the
// first one left or still holds.
struct OvovStation : testing::Test {
    OvovStation() { WriteSampleFiles(folder.Path()); }

    // Builds the command line with the common options first and `more` at the end, so a test can
    // add station options, --virtual-time or the image's name.
    std::vector<std::string> Args(std::vector<std::string> more) const
    {
        std::vector<std::string> args{"--simulate", "--json", "station", "--state", StatePath(), "--log", LogPath()};
        args.insert(args.end(), more.begin(), more.end());
        return args;
    }
    LiveProcess Station(std::vector<std::string> more) const
    {
        return LiveProcess(OVOV_BINARY, Args(std::move(more)), folder.Path().string());
    }
    std::string StatePath() const { return (folder.Path() / "station.ini").string(); }
    std::string LogPath() const { return (folder.Path() / "station.log").string(); }
    // Reads one JSON object per log line. A log that does not exist gives an empty list; a line
    // that is not JSON makes the parser throw, which fails the test.
    std::vector<Json> LogLines() const
    {
        std::vector<Json> lines;
        std::ifstream file(LogPath());
        for (std::string text; std::getline(file, text);)
            lines.push_back(Json::parse(text));
        return lines;
    }
    // Turns a wait status into an exit status. A process ended by a signal gives -1, which no
    // normal exit can yield, so it cannot pass for success.
    static int ExitOf(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

    TempFolder folder;
};

TEST_F(OvovStation, ProgramsTheSimulatedLineAndEveryEventNamesItsUnit)
{
    LiveProcess station = Station({"--virtual-time", "--serial", "100", "--serial-offset", "1F0000"});
    // Waits for three ended units, one for each simulated transmitter, before the signal; sent
    // earlier, it could keep a unit from being started.
    for (int ended = 0; ended < 3; ++ended)
        ASSERT_TRUE(station.WaitForLineWith("\"state\":\"ended\"")) << station.Err();
    station.Signal(SIGTERM);
    const int status = station.Wait();
    EXPECT_EQ(ExitOf(status), 0) << station.Err();

    std::set<std::string> ports;
    for (const std::string& text : station.SeenLines()) {
        const Json event = Json::parse(text);
        ASSERT_TRUE(event.contains("unit")) << text;
        // The key is required in each event, but its value is a string only where the event
        // concerns a unit. The set folds the many events of one port into a single entry.
        if (event["unit"].is_string())
            ports.insert(event["unit"].get<std::string>());
    }
    EXPECT_EQ(ports.size(), 3u);
    const Json last = Json::parse(station.SeenLines().back());
    EXPECT_EQ(last["event"], "result");
    EXPECT_EQ(last["ok"], true);
    EXPECT_EQ(last["done"], 3);

    std::set<std::string> serials;
    for (const Json& line : LogLines())
        serials.insert(line["serial"].get<std::string>());
    // A set, so the order in which the units were logged does not matter: three units from 100 on
    // use up 100, 101 and 102.
    EXPECT_EQ(serials, (std::set<std::string>{"100", "101", "102"}));
}

// The first Ctrl-C takes no new units; the one running (at the simulated transmitter's own pace)
// finishes and is verified.
TEST_F(OvovStation, TheFirstSignalTakesNoNewUnitsAndLetsTheRunningOneFinish)
{
    LiveProcess station = Station({"--max", "1", "--serial", "7", "--serial-offset", "1F0000"});
    // The serial event shows that a unit is under way. The run has no --virtual-time, so there is
    // time for the signal to arrive before that unit ends.
    ASSERT_TRUE(station.WaitForLineWith("\"event\":\"serial\"")) << station.Err();
    station.Signal(SIGINT);
    ASSERT_TRUE(station.WaitForLineWith("\"state\":\"stopping\""));
    const int status = station.Wait();
    EXPECT_EQ(ExitOf(status), 0) << station.Err();

    int started = 0;
    // Adds 1 for a line that reports a start and 0 otherwise.
    for (const std::string& line : station.SeenLines())
        started += line.find("\"state\":\"started\"") != std::string::npos;
    EXPECT_EQ(started, 1) << "the other two transmitters waited and were never started";
    const std::vector<Json> lines = LogLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]["outcome"], "done");
    EXPECT_EQ(lines[0]["serial"], "7");
}

TEST_F(OvovStation, ASecondStationOnTheSameStateFileRefusesToStart)
{
    LiveProcess first = Station({"--virtual-time", "--max", "1", "--serial", "100"});
    // Once the first station reports that it is waiting, it has got past its start and holds the
    // state file; starting the second one sooner would leave open which of them is refused.
    ASSERT_TRUE(first.WaitForLineWith("\"state\":\"waiting\"")) << first.Err();

    const ProcessResult second = RunProcess(OVOV_BINARY, Args({"--virtual-time"}), folder.Path().string());
    EXPECT_EQ(second.exitCode, 4);
    EXPECT_NE(second.err.find("another station is running on " + StatePath()), std::string::npos) << second.err;
    // The refused station must not have disturbed the first, which still ends normally.
    first.Signal(SIGTERM);
    EXPECT_EQ(ExitOf(first.Wait()), 0) << first.Err();
}

TEST_F(OvovStation, AnImageThatDoesNotOpenStopsTheStationBeforeAnyUnit)
{
    const ProcessResult result =
        RunProcess(OVOV_BINARY, Args({"--virtual-time", "missing.bin"}), folder.Path().string());
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_NE(result.err.find("missing.bin"), std::string::npos) << result.err;
    // The state file is created in the course of a run, so its absence shows that the station
    // stopped before it kept any count.
    EXPECT_FALSE(std::filesystem::exists(StatePath())) << "nothing was counted";
}

// The station takes its units' input through the same check as ovov upgrade, before it waits for
// the first unit: a text that once meant flash offset 0 stops it at the start.
TEST_F(OvovStation, BadInputStopsTheStationBeforeAnyUnit)
{
    WriteBytes(folder.Path() / "d.bin", MakeSampleImage(3000, 9));
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string message;
    };
    // Text that cannot be read as a value ends with 2, a readable value that is refused with 4.
    // Address 10000 is hexadecimal, 65536, and lies inside the sample image of 181000 bytes. The
    // serial number 123456789 has nine digits, one more than is taken.
    for (const Case& c : std::vector<Case>{
             {{"--data", "d.bin", "--data-address", "zz"}, 2, "Data start address \"zz\": not a hexadecimal"},
             {{"--data", "d.bin", "--data-address", ""}, 2, "Data start address \"\": not a hexadecimal"},
             {{"--data", "d.bin", "--data-address", "10000"}, 4, "overlaps the code image"},
             {{"--serial", "123456789", "--serial-offset", "1F0000"}, 2, "Serial number \"123456789\""},
             {{"--serial", "1", "--serial-offset", "0x"}, 2, "Serial-number offset \"0x\""},
         }) {
        std::vector<std::string> args{"--virtual-time"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ProcessResult result = RunProcess(OVOV_BINARY, Args(args), folder.Path().string());
        EXPECT_EQ(result.exitCode, c.exitCode) << testing::PrintToString(c.args) << "\n" << result.err;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << testing::PrintToString(c.args) << "\n"
                                                                 << result.err;
        EXPECT_FALSE(std::filesystem::exists(StatePath())) << "nothing was counted";
        // The opening quote after the colon matters: events about no unit carry the key too, but
        // without a string value.
        EXPECT_EQ(result.out.find("\"unit\":\""), std::string::npos) << "no unit was started";
    }
}

// Run twice with the same --serial (a script, the shell's history): the second run is refused.
TEST_F(OvovStation, TheSameSerialTwiceIsRefusedAndARewindIsLogged)
{
    LiveProcess first = Station({"--virtual-time", "--serial", "100", "--serial-offset", "1F0000"});
    for (int ended = 0; ended < 3; ++ended)
        ASSERT_TRUE(first.WaitForLineWith("\"state\":\"ended\"")) << first.Err();
    first.Signal(SIGTERM);
    ASSERT_EQ(ExitOf(first.Wait()), 0) << first.Err();

    // The first station used 100 to 102 and left 103 as the next number in the state file, so
    // asking for 100 again is refused with status 4.
    const ProcessResult again =
        RunProcess(OVOV_BINARY, Args({"--virtual-time", "--serial", "100"}), folder.Path().string());
    EXPECT_EQ(again.exitCode, 4);
    EXPECT_NE(again.err.find("--serial 100 is below the next serial number recorded, 103"), std::string::npos)
        << again.err;
    EXPECT_EQ(LogLines().size(), 3u) << "nothing was logged, no unit was started";

    LiveProcess rewound = Station({"--virtual-time", "--serial", "100", "--serial-rewind", "--max", "1"});
    ASSERT_TRUE(rewound.WaitForLineWith("\"state\":\"waiting\"")) << rewound.Err();
    rewound.Signal(SIGTERM);
    rewound.Wait();
    const std::vector<Json> lines = LogLines();
    // Guards the index 3 below. More than four lines are allowed, because a unit may be logged
    // before the signal arrives.
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[3]["event"], "serial-rewind");
    EXPECT_EQ(lines[3]["from"], "103");
    EXPECT_EQ(lines[3]["to"], "100");
}

}  // namespace
