// ovov upgrade on a transmitter that is no simulation to it: found through libudev, written over
// SG_IO (both mocked with umockdev), with logind on a private bus (python-dbusmock). The lock that
// keeps the computer from sleeping and shutting down is held while the flash is written, and only then.
#include "boot/daverivur.h"
#include "session/VirtualClock.h"
#include "sim/SampleFiles.h"
#include "tests/cli/RunProcess.h"
#include "tests/logind/MockLogind.h"
#include "tests/support_umockdev/MockDeviceTree.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

namespace {

// What logind held when each command reached the transmitter: asked of logind, on the thread that
// answers the command, while ovov waits for the answer.
class InhibitorsPerCommand final : public TraceSink {
public:
    explicit InhibitorsPerCommand(const MockLogind& logind) : m_logind(logind) {}

    struct Seen {
        std::uint8_t subCommand = 0;
        std::vector<MockLogind::Inhibitor> inhibitors;
    };

    void Write(std::string_view line) override
    {
        // "[sim] 06 51 ..." : the sub-command is the second byte of the command block.
        constexpr std::string_view kPrefix = "[sim] ";
        if (line.substr(0, kPrefix.size()) != kPrefix || line.size() < kPrefix.size() + 5)
            return;
        const auto subCommand =
            static_cast<std::uint8_t>(std::stoul(std::string(line.substr(kPrefix.size() + 3, 2)), nullptr, 16));
        Seen seen{subCommand, m_logind.Inhibitors()};
        std::lock_guard lock(m_lock);
        m_seen.push_back(std::move(seen));
    }

    std::vector<Seen> Commands() const
    {
        std::lock_guard lock(m_lock);
        return m_seen;
    }

private:
    const MockLogind& m_logind;
    mutable std::mutex m_lock;
    std::vector<Seen> m_seen;
};

TEST(OvovLogindLock, UpgradeHoldsLogindsLockFromTheFirstEraseToTheLastReadBack)
{
    MockDeviceTree tree;
    const MockLogind logind;
    ASSERT_EQ(logind.Failure(), "");
    VirtualClock clock;
    SimConfig loaderRunning;
    loaderRunning.startInLoader = true;
    const auto transmitter = std::make_shared<SimulatedTransmitter>(clock, loaderRunning);
    InhibitorsPerCommand watch(logind);
    transmitter->TraceCommandsTo(&watch);
    ASSERT_TRUE(WriteSampleFiles(tree.RootDir()));
    tree.Plug({"1-2", "0416", "b190", "A1", "Boot Device", {1}});
    tree.Answer("/dev/sg1", transmitter);

    const ProcessResult result = RunProcess(OVOV_BINARY, {"--device", "/dev/sg1", "upgrade"}, tree.RootDir());
    transmitter->TraceCommandsTo(nullptr);
    ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
    EXPECT_EQ(result.err.find("No sleep and shutdown inhibitor"), std::string::npos) << result.err;

    const std::vector<InhibitorsPerCommand::Seen> commands = watch.Commands();
    std::size_t firstErase = commands.size();
    std::size_t lastWrite = 0;
    for (std::size_t i = 0; i < commands.size(); ++i) {
        if (commands[i].subCommand == ibr::kBlockErase && firstErase == commands.size())
            firstErase = i;
        if (commands[i].subCommand == ibr::kWrite)
            lastWrite = i;
    }
    ASSERT_LT(firstErase, lastWrite) << "the upgrade erased and wrote";
    const std::vector<MockLogind::Inhibitor> held{
        {"sleep:shutdown:handle-lid-switch", "Vedarer Ovov", "Writing the transmitter's firmware", "block"}};
    for (std::size_t i = 0; i < commands.size(); ++i) {
        if (i < firstErase) {
            EXPECT_TRUE(commands[i].inhibitors.empty()) << "before the first erase, command " << i;
        } else if (i <= lastWrite) {
            EXPECT_EQ(commands[i].inhibitors, held) << "while writing, command " << i;
        }
    }
    // The last command reads the installed version again, after the read-back: the lock is back.
    EXPECT_TRUE(commands.back().inhibitors.empty()) << "the lock is given back before the version is read again";
    EXPECT_TRUE(logind.WaitForInhibitorCount(0));
}

}  // namespace
