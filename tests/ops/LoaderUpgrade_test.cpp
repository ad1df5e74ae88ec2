#include "device/TargetDetector.h"
#include "ops/LoaderUpgrade.h"
#include "ops/Upgrade.h"
#include "ops/UpgradePlan.h"
#include "sim/SimulatedPlatform.h"
#include "tests/ops/OpsFixture.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using namespace std::chrono_literals;

// The upgrade of the session's image through the session's loader, its request checked as every
// front end's is (a refusal is shown and sends nothing), then the plan run through the loader.
void UpgradeFields(SimTarget& target, TargetDetector& detector)
{
    const FilePaths paths = target.session.CopyPaths();
    UpgradeRequest request;
    request.image = paths.codePath;
    request.loader = paths.loaderPath;
    request.idText = paths.codeName;
    const CheckedUpgrade checked = CheckUpgradeRequest(request);
    if (!checked.plan) {
        target.observer.Message(checked.refusal.message);
        target.session.m_outcome = checked.refusal.outcome;
        return;
    }
    UpgradeViaLoader(target.session, detector, *checked.plan);
}

// A target fresh from boot mode, found through the simulated platform as the dialog finds it.
struct LoaderUpgradeTest : OpsTest {
    explicit LoaderUpgradeTest(SimConfig config = {}) : OpsTest(std::move(config))
    {
        SelectImage();
        sim.session.SetLoaderFile(WriteFile("Zarn_TTL.zarn", MakeSampleLoader()));
        // Connected without a detection: the port is the one the platform shows it on.
        sim.session.m_strPort = SimulatedPlatform::TargetPort(0);
    }
    void SelectImage()
    {
        image = MakeSampleImage();
        const std::string name = kSampleImageName;
        sim.session.SetCodeFile(WriteFile(name, image), name);
    }
    int DetectionPasses() const
    {
        const auto texts = sim.observer.Statuses();
        return static_cast<int>(std::count(texts.begin(), texts.end(), "Detecting target ..."));
    }

    SimulatedPlatform platform{sim.target};
    TargetDetector detector{sim.session, platform, (folder.Path() / "device.ini").string()};
    std::vector<std::uint8_t> image;
};

TEST_F(LoaderUpgradeTest, LoadsTheLoaderReconnectsAndUpgrades)
{
    UpgradeFields(sim, detector);

    const SeenLog seen = Seen();
    // 9000 bytes: two whole chunks and 808 bytes sent as 1024.
    const std::vector<std::uint32_t> writes = seen.Lengths(ibr::kWrite);
    ASSERT_GE(writes.size(), 3u);
    EXPECT_EQ(std::vector<std::uint32_t>(writes.begin(), writes.begin() + 3),
              (std::vector<std::uint32_t>{4096, 4096, 1024}));
    EXPECT_TRUE(IsSampleLoader(sim.target->Sram()));
    const std::vector<std::uint8_t> flash = sim.target->Flash();
    EXPECT_EQ(Slice(flash, 0, image.size()), image);
    EXPECT_STREQ(reinterpret_cast<const char*>(&flash[0x40010]), kSampleImageName);
    EXPECT_EQ(sim.observer.StepText(), "Complete!");
    EXPECT_EQ(sim.session.m_outcome, Outcome::Done);
    EXPECT_TRUE(sim.session.m_bNeedReboot);
    EXPECT_FALSE(sim.session.m_bBusy);
    EXPECT_EQ(sim.target->CurrentState(), SimulatedTransmitter::State::Loader);
}

struct SlowReturn : LoaderUpgradeTest {
    static SimConfig Config()
    {
        SimConfig config;
        // Back only after the 500 ms pause and two whole detection passes of 30 attempts.
        config.reenumerateDelay = 6500ms;
        return config;
    }
    SlowReturn() : LoaderUpgradeTest(Config()) {}
};

TEST_F(SlowReturn, TheSequenceStartsRightAfterTheThirdPass)
{
    UpgradeFields(sim, detector);
    EXPECT_EQ(DetectionPasses(), 3);
    EXPECT_EQ(sim.session.m_outcome, Outcome::Done);
    const auto statuses = sim.observer.Statuses();
    EXPECT_EQ(statuses.back(), "Connected");
}

TEST_F(LoaderUpgradeTest, NeverComingBackEndsAfterTenPasses)
{
    SimFaults faults;
    faults.unplugAfter = 9;  // gone for good with Execute, after 3 writes and 3 reads of the loader
    sim.target->SetFaults(faults);
    UpgradeFields(sim, detector);
    EXPECT_EQ(DetectionPasses(), 10);
    EXPECT_EQ(sim.session.m_outcome, Outcome::NoTarget);
    EXPECT_FALSE(sim.session.m_bBusy);
}

// The loader comes back as a new node that udev gives the user a little later: the upgrade waits
// for the access.
TEST_F(LoaderUpgradeTest, TheLoadersNewNodeIsTakenOnceTheUserMayOpenIt)
{
    platform.SetOpenError(SimulatedPlatform::kTargetNode, EACCES);
    int sleepsSinceBack = 0;
    sim.clock.OnSleep([&](Clock::TimePoint) {
        if (sim.target->IsPresent() && ++sleepsSinceBack == 5)
            platform.SetOpenError(SimulatedPlatform::kTargetNode, 0);
    });
    UpgradeFields(sim, detector);

    EXPECT_EQ(sim.session.m_outcome, Outcome::Done);
    EXPECT_EQ(DetectionPasses(), 1);
    EXPECT_TRUE(sim.observer.Messages().empty());
    EXPECT_EQ(Slice(sim.target->Flash(), 0, image.size()), image);
}

// A node that stays refused ends the upgrade with the notice; nothing goes to it.
TEST_F(LoaderUpgradeTest, TheLoadersNodeRefusedForGoodEndsWithThePermissionNotice)
{
    platform.SetOpenError(SimulatedPlatform::kTargetNode, EACCES);
    UpgradeFields(sim, detector);

    EXPECT_EQ(sim.session.m_outcome, Outcome::NoPermission);
    EXPECT_EQ(DetectionPasses(), 1);
    EXPECT_EQ(sim.observer.Messages(), std::vector<std::string>{PermissionNoticeText(SimulatedPlatform::kTargetNode)});
    EXPECT_EQ(sim.target->SeenCommands().back().SubCommand(), ibr::kExecute);
    EXPECT_FALSE(sim.session.m_bBusy);
}

TEST_F(LoaderUpgradeTest, LoaderChunkSizes)
{
    struct Case {
        std::size_t size;
        std::vector<std::uint32_t> writes;
    };
    for (const Case& c : {Case{8192, {4096, 4096}}, Case{5000, {4096, 1024}}, Case{512, {768}}}) {
        SimTarget fresh;
        SimulatedPlatform freshPlatform(fresh.target);
        TargetDetector freshDetector(fresh.session, freshPlatform, (folder.Path() / "device.ini").string());
        fresh.session.m_strPort = SimulatedPlatform::TargetPort(0);
        fresh.session.SetCodeFile((folder.Path() / kSampleImageName).string(), kSampleImageName);
        std::vector<std::uint8_t> loader = MakeSampleLoader(c.size);
        fresh.session.SetLoaderFile(WriteFile("loader.zarn", loader));
        SimFaults faults;
        faults.failCommand = 1;
        faults.failSubCommand = ibr::kExecute;  // stop right after the loader went in
        fresh.target->SetFaults(faults);
        UpgradeFields(fresh, freshDetector);
        EXPECT_EQ(SeenLog(fresh.target->SeenCommands()).Lengths(ibr::kWrite), c.writes) << c.size;
        EXPECT_EQ(fresh.observer.Messages(), std::vector<std::string>{"Send Execute CMD Failed"});
        EXPECT_FALSE(fresh.session.m_bBusy);
    }
}

TEST_F(LoaderUpgradeTest, AMissingLoaderIsReportedWithTheSystemsText)
{
    sim.session.SetLoaderFile((folder.Path() / "nowhere.zarn").string());
    UpgradeFields(sim, detector);
    ASSERT_EQ(sim.observer.Messages().size(), 1u);
    EXPECT_NE(sim.observer.Messages()[0].find(std::strerror(ENOENT)), std::string::npos);
    EXPECT_EQ(Seen().Count(ibr::kWrite), 0u);
    EXPECT_EQ(sim.session.m_outcome, Outcome::BadInput);
    EXPECT_FALSE(sim.session.m_bBusy);
}

// The loader runs from SRAM: one larger than SRAM is refused before anything is sent, and what is
// started is what was read back equal to the file.
TEST_F(LoaderUpgradeTest, ALoaderLargerThanSramIsRefusedAndOneThatReadsBackWrongIsNotStarted)
{
    sim.session.SetLoaderFile(WriteFile("big.zarn", MakeSampleImage(kSramSize + 1, 7)));
    UpgradeFields(sim, detector);
    EXPECT_EQ(sim.session.m_outcome, Outcome::BadInput);
    ASSERT_EQ(sim.observer.Messages().size(), 1u);
    EXPECT_NE(sim.observer.Messages()[0].find("bytes of SRAM it runs from"), std::string::npos);
    EXPECT_TRUE(sim.target->SeenCommands().empty());

    sim.session.SetLoaderFile(WriteFile("Zarn_TTL.zarn", MakeSampleLoader()));
    SimFaults faults;
    faults.flipInRead = 2;  // the second piece of the SRAM read-back
    faults.flipOffset = 5;
    sim.target->SetFaults(faults);
    UpgradeFields(sim, detector);
    EXPECT_EQ(sim.session.m_outcome, Outcome::Failed);
    EXPECT_EQ(Seen().Count(ibr::kExecute), 0u);
    EXPECT_EQ(sim.observer.Messages().back(), kLoaderCompareFailed);
    EXPECT_EQ(sim.target->CurrentState(), SimulatedTransmitter::State::BootRom);
}

// Two transmitters: the one named (--device) runs its boot ROM, the other already runs its loader
// and is found first. The loader goes to the named one, and only the named one is upgraded.
TEST(LoaderUpgradeBindingTest, OnlyTheTransmitterTheOperationStartedWithIsUpgraded)
{
    TempFolder folder;
    VirtualClock clock;
    RecordingObserver observer;
    RecordingTraceSink trace;
    SimConfig loaderRuns;
    loaderRuns.startInLoader = true;
    const auto foundFirst = std::make_shared<SimulatedTransmitter>(clock, loaderRuns);
    const auto named = std::make_shared<SimulatedTransmitter>(clock);
    SimulatedPlatform platform(foundFirst);
    const std::string node = platform.AddTarget(named);
    TargetSession session(observer, trace, clock);
    TargetDetector detector(session, platform, (folder.Path() / "device.ini").string());

    const std::vector<std::uint8_t> image = MakeSampleImage();
    UpgradeRequest request;
    request.image = (folder.Path() / kSampleImageName).string();
    ASSERT_TRUE(WriteBytes(request.image, image));
    request.loader = (folder.Path() / "Zarn_TTL.zarn").string();
    ASSERT_TRUE(WriteBytes(*request.loader, MakeSampleLoader()));
    const CheckedUpgrade checked = CheckUpgradeRequest(request);
    ASSERT_TRUE(checked.plan);
    const std::vector<std::uint8_t> otherBefore = foundFirst->Flash();

    ASSERT_EQ(detector.ConnectNode(node), ConnectionState::Connected);
    foundFirst->ClearSeenCommands();
    OperationResult result;
    session.RunJob([&] { result = RunUpgrade(session, detector, *checked.plan); });

    EXPECT_EQ(result.outcome, Outcome::Done);
    EXPECT_EQ(result.route, OperationResult::Route::ViaLoader);
    EXPECT_EQ(result.ending, "Complete!");
    EXPECT_EQ(Slice(named->Flash(), 0, image.size()), image);
    EXPECT_TRUE(foundFirst->Flash() == otherBefore) << "the other transmitter is left as it was";
    EXPECT_TRUE(foundFirst->SeenCommands().empty()) << "and is sent nothing";
}

}  // namespace
