// The command-line tool as a process against the mocked device tree: its libudev walk and its
// SG_IO requests are the real ones, answered by the simulated transmitter in this test process.
#include "boot/daverivur.h"
#include "session/VirtualClock.h"
#include "sim/SampleFiles.h"
#include "tests/cli/LiveProcess.h"
#include "tests/cli/RunProcess.h"
#include "tests/support_umockdev/MockDeviceTree.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

namespace {

const MassStorageLayout kStick{"1-1", "0781", "5567", "STICK1", "Cruzer", {0}};
const MassStorageLayout kTarget{"1-2", "0416", "b190", "A1", "Boot Device", {1}};

struct OvovUnderUmockdev : testing::Test {
    ProcessResult Ovov(const std::vector<std::string>& args) { return RunProcess(OVOV_BINARY, args, tree.RootDir()); }

    MockDeviceTree tree;
    VirtualClock clock;
    std::shared_ptr<SimulatedTransmitter> target = std::make_shared<SimulatedTransmitter>(clock);
};

TEST_F(OvovUnderUmockdev, ListShowsTheTargetAndNotTheStick)
{
    EXPECT_EQ(Ovov({"list"}).exitCode, 3) << "nothing plugged in";
    tree.Plug(kStick);
    tree.Plug(kTarget);
    tree.Answer("/dev/sg1", target);

    const ProcessResult result = Ovov({"list"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out.find("/dev/sg0"), std::string::npos);
    EXPECT_NE(result.out.find("/dev/sg1"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("serial=A1  answers=yes  loader=no"), std::string::npos) << result.out;

    const ProcessResult json = Ovov({"--json", "list"});
    EXPECT_EQ(json.exitCode, 0) << json.err;
    EXPECT_NE(json.out.find("\"serial\":\"A1\",\"answers\":true,\"loader\":false}\n"), std::string::npos)
        << "target events belong on standard output with the others: " << json.out;
}

TEST_F(OvovUnderUmockdev, DeviceOptionTalksToThatNode)
{
    tree.Plug(kTarget);
    tree.Answer("/dev/sg1", target);

    const ProcessResult info = Ovov({"--device", "/dev/sg1", "info"});
    EXPECT_EQ(info.exitCode, 0) << info.err;
    EXPECT_NE(info.out.find("Installed firmware: TX_Zarn_Can_V1000"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("Identity record: A0A1A2A3"), std::string::npos) << info.out;

    const std::string dump = tree.RootDir() + "/flash.bin";
    const ProcessResult result = Ovov({"--device", "/dev/sg1", "dump", dump, "--size", "300000"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(std::filesystem::file_size(dump), 300000u);
    std::filesystem::remove(dump);

    EXPECT_EQ(Ovov({"--device", "/dev/sg0", "info"}).exitCode, 3) << "no such node";
}

// The bytes a data block keeps around the image come back into the flash after its erase: a reply
// the device disowns (CHECK CONDITION, through the real SG_IO path) is no data, and nothing of that
// block is erased.
TEST_F(OvovUnderUmockdev, AKeptBlockTheDeviceDisownsIsNeverErased)
{
    SimConfig loaderRunning;
    loaderRunning.startInLoader = true;
    const auto transmitter = std::make_shared<SimulatedTransmitter>(clock, loaderRunning);
    const std::vector<std::uint8_t> around = MakeSampleImage(0x10000, 44);
    transmitter->SetFlash(0x100000, around);
    SimFaults faults;
    faults.disownSubCommand = ibr::kRead;
    faults.disownCommand = 2;  // the identity record (only read: no code, no rewrite), then the data's block
    transmitter->SetFaults(faults);
    tree.Plug(kTarget);
    tree.Answer("/dev/sg1", transmitter);
    ASSERT_TRUE(WriteSampleFiles(tree.RootDir()));
    ASSERT_TRUE(WriteBytes(tree.RootDir() + "/d.bin", MakeSampleImage(3000, 5)));

    const ProcessResult result = Ovov({"--device", "/dev/sg1", "--yes", "--trace", "upgrade", "--no-code", "--data",
                                       "d.bin", "--data-address", "100100"});
    EXPECT_EQ(result.exitCode, 1) << result.err << result.out;
    EXPECT_NE((result.out + result.err).find("Reply disowned: SCSI status 0x02 instead of GOOD"), std::string::npos)
        << result.out << result.err;
    std::size_t erases = 0;
    for (const SeenCommand& seen : transmitter->SeenCommands())
        erases += seen.SubCommand() == ibr::kBlockErase ? 1 : 0;
    EXPECT_EQ(erases, 0u) << "without the code the identity record stays as it is";
    const std::vector<std::uint8_t> flash = transmitter->Flash();
    EXPECT_EQ(std::vector<std::uint8_t>(flash.begin() + 0x100000, flash.begin() + 0x110000), around);
}

// Two transmitters with their loaders running, one there from the start and one plugged in while
// the station waits: each is a unit of its own, found through libudev and its monitor and
// programmed over SG_IO, with a number of its own in its flash and in the log.
TEST_F(OvovUnderUmockdev, StationProgramsTwoTargetsEachWithANumberOfItsOwn)
{
    const MassStorageLayout secondTarget{"1-3", "0416", "b190", "B2", "Boot Device", {2}};
    SimConfig loaderRunning;
    loaderRunning.startInLoader = true;
    const auto first = std::make_shared<SimulatedTransmitter>(clock, loaderRunning);
    const auto second = std::make_shared<SimulatedTransmitter>(clock, loaderRunning);
    ASSERT_TRUE(WriteSampleFiles(tree.RootDir()));
    const std::string log = tree.RootDir() + "/station.log";
    tree.Plug(kTarget);
    tree.Answer("/dev/sg1", first);

    LiveProcess station(OVOV_BINARY,
                        {"--json", "station", "--serial", "100", "--serial-offset", "1F0000", "--state",
                         tree.RootDir() + "/station.ini", "--log", log},
                        tree.RootDir());
    ASSERT_TRUE(station.WaitForLineWith("\"state\":\"waiting\"")) << station.Err();
    tree.Plug(secondTarget);
    tree.Answer("/dev/sg2", second);
    for (int ended = 0; ended < 2; ++ended)
        ASSERT_TRUE(station.WaitForLineWith("\"state\":\"ended\"")) << station.Err();
    station.Signal(SIGTERM);
    const int status = station.Wait();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << station.Err();

    std::ifstream lines(log);
    std::set<std::string> seen;
    for (std::string line; std::getline(lines, line);) {
        EXPECT_NE(line.find("\"outcome\":\"done\""), std::string::npos) << line;
        const bool atFirst = line.find("/1-2\"") != std::string::npos;
        seen.insert(std::string(atFirst ? "1-2 " : "1-3 ") +
                    (line.find("\"serial\":\"100\"") != std::string::npos ? "100" : "101"));
    }
    ASSERT_EQ(seen.size(), 2u);
    for (const auto& [transmitter, port] : {std::pair{first, "1-2"}, std::pair{second, "1-3"}}) {
        const auto flash = transmitter->Flash();
        const std::string number = flash[0x1F0000] == 0x00 ? "100" : "101";
        EXPECT_EQ(flash[0x1F0001], 0x01);
        EXPECT_TRUE(seen.count(std::string(port) + " " + number)) << port << " holds " << number;
    }
}

}  // namespace
