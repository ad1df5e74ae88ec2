// The command-line tool as a process against the mocked device tree: its libudev walk and its
// SG_IO requests are the real ones, answered by the simulated transmitter in this test process.
#include "MockDeviceTree.h"
#include "RunProcess.h"
#include "SampleFiles.h"
#include "VirtualClock.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

const MassStorageLayout kStick{"1-1", "0781", "5567", "STICK1", "Cruzer", {0}};
const MassStorageLayout kTarget{"1-2", "0416", "b190", "A1", "Boot Device", {1}};

struct OvovUnderUmockdev : testing::Test {
    ProcessResult Ovov(const std::vector<std::string>& args)
    {
        return RunProcess(OVOV_BINARY, args, tree.RootDir());
    }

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

}  // namespace
