#include "DialogObserver.h"
#include "ControlIds.h"
#include "ExecuteDispatch.h"
#include "FieldRequests.h"
#include "UpgradePlan.h"
#include "JobBlocker.h"
#include "LoaderUpgrade.h"
#include "OpsFixture.h"
#include "SimulatedPlatform.h"
#include "TargetDetector.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using namespace std::chrono_literals;

// What the dialog's Execute does with the fields a test filled in: their request checked (a
// refusal is shown and sends nothing), then the plan's upgrade through the loader.
void UpgradeFields(SimTarget& target, TargetDetector& detector)
{
    const CheckedUpgrade checked = CheckUpgradeRequest(ReadUpgradeRequest(target.controls, target.session.CopyPaths()));
    if (!checked.plan) {
        target.controls.MessageBox(checked.refusal.message);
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
        sim.controls.Preset(ctl::kCodePath, folder.Path() / name);
        sim.controls.Preset(ctl::kCodeFileName, name);
        sim.controls.Preset(ctl::kIdText, name);
    }
    int DetectionPasses() const
    {
        const auto texts = sim.controls.TextsOf(ctl::kStatus);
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
    EXPECT_EQ(sim.controls.Text(ctl::kProgressText), "Complete!");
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
    const auto statuses = sim.controls.TextsOf(ctl::kStatus);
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
    EXPECT_TRUE(sim.controls.Messages().empty());
    EXPECT_EQ(Slice(sim.target->Flash(), 0, image.size()), image);
}

// A node that stays refused ends the upgrade with the notice; nothing goes to it.
TEST_F(LoaderUpgradeTest, TheLoadersNodeRefusedForGoodEndsWithThePermissionNotice)
{
    platform.SetOpenError(SimulatedPlatform::kTargetNode, EACCES);
    UpgradeFields(sim, detector);

    EXPECT_EQ(sim.session.m_outcome, Outcome::NoPermission);
    EXPECT_EQ(DetectionPasses(), 1);
    EXPECT_EQ(sim.controls.Messages(), std::vector<std::string>{PermissionNoticeText(SimulatedPlatform::kTargetNode)});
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
        fresh.controls.Preset(ctl::kCodePath, folder.Path() / kSampleImageName);
        fresh.controls.Preset(ctl::kIdText, kSampleImageName);
        std::vector<std::uint8_t> loader = MakeSampleLoader(c.size);
        fresh.session.SetLoaderFile(WriteFile("loader.zarn", loader));
        SimFaults faults;
        faults.failCommand = 1;
        faults.failSubCommand = ibr::kExecute;  // stop right after the loader went in
        fresh.target->SetFaults(faults);
        UpgradeFields(fresh, freshDetector);
        EXPECT_EQ(SeenLog(fresh.target->SeenCommands()).Lengths(ibr::kWrite), c.writes) << c.size;
        EXPECT_EQ(fresh.controls.Messages(), std::vector<std::string>{"Send Execute CMD Failed"});
        EXPECT_FALSE(fresh.session.m_bBusy);
    }
}

TEST_F(LoaderUpgradeTest, AMissingLoaderIsReportedWithTheSystemsText)
{
    sim.session.SetLoaderFile((folder.Path() / "nowhere.zarn").string());
    UpgradeFields(sim, detector);
    ASSERT_EQ(sim.controls.Messages().size(), 1u);
    EXPECT_NE(sim.controls.Messages()[0].find(std::strerror(ENOENT)), std::string::npos);
    EXPECT_EQ(Seen().Count(ibr::kWrite), 0u);
    EXPECT_EQ(sim.session.m_outcome, Outcome::BadInput);
    EXPECT_FALSE(sim.session.m_bBusy);
}

TEST_F(LoaderUpgradeTest, ExecuteChoosesByTheReadyByteAndRefusesWhatIsWrong)
{
    const auto dispatch = [this] {
        ExecuteAction action = ExecuteAction::Nothing;
        sim.session.RunJob([&] { action = DispatchExecute(sim.session, detector, sim.controls); });
        EXPECT_FALSE(sim.session.m_bBusy);
        return action;
    };
    // Boot ROM only: the loader upgrade.
    EXPECT_EQ(dispatch(), ExecuteAction::LoaderUpgrade);
    EXPECT_EQ(sim.session.m_outcome, Outcome::Done);
    // Now the loader runs: straight to the sequence.
    EXPECT_EQ(dispatch(), ExecuteAction::Upgrade);
    EXPECT_EQ(sim.session.m_outcome, Outcome::Done);

    sim.controls.PresetChecked(ctl::kDataSelected, true);
    const std::string data = WriteFile("data.bin", MakeSampleImage(100));
    sim.session.SetDataFile(data, "data.bin");
    sim.controls.Preset(ctl::kDataPath, data);
    sim.controls.Preset(ctl::kDataAddress, "1080");
    sim.target->ClearSeenCommands();
    EXPECT_EQ(dispatch(), ExecuteAction::Nothing);
    EXPECT_EQ(sim.controls.Messages().back(), "Start Address must be PAGE alignment (256 bytes)");
    EXPECT_TRUE(sim.target->SeenCommands().empty());

    sim.controls.Preset(ctl::kCodePath, "");
    EXPECT_EQ(dispatch(), ExecuteAction::Nothing);
    EXPECT_EQ(sim.controls.Messages().back(), "Please Check your file!");
}

// The button marks the session busy before it returns, so a second press (or Enter) cannot queue a
// second upgrade behind the first.
TEST_F(LoaderUpgradeTest, ExecutePostsOneDispatchAndIgnoresPressesWhileBusy)
{
    std::size_t upgrades = 0;
    {
        JobBlocker running(sim.session);
        EXPECT_TRUE(OnBnClickedExecute(sim.session, detector, sim.controls));
        EXPECT_TRUE(sim.session.m_bBusy);
        EXPECT_FALSE(OnBnClickedExecute(sim.session, detector, sim.controls));
        EXPECT_TRUE(sim.target->SeenCommands().empty());
    }
    for (const auto& seen : sim.target->SeenCommands())
        upgrades += seen.SubCommand() == ibr::kExecute ? 1 : 0;
    EXPECT_EQ(upgrades, 1u);
    EXPECT_EQ(sim.session.m_outcome, Outcome::Done);
    EXPECT_FALSE(sim.session.m_bBusy);

    sim.session.m_bConnected = false;
    EXPECT_FALSE(OnBnClickedExecute(sim.session, detector, sim.controls));
    EXPECT_FALSE(sim.session.m_bBusy);
}

// The loader runs from SRAM: one larger than SRAM is refused before anything is sent, and what is
// started is what was read back equal to the file.
TEST_F(LoaderUpgradeTest, ALoaderLargerThanSramIsRefusedAndOneThatReadsBackWrongIsNotStarted)
{
    sim.session.SetLoaderFile(WriteFile("big.zarn", MakeSampleImage(kSramSize + 1, 7)));
    UpgradeFields(sim, detector);
    EXPECT_EQ(sim.session.m_outcome, Outcome::BadInput);
    ASSERT_EQ(sim.controls.Messages().size(), 1u);
    EXPECT_NE(sim.controls.Messages()[0].find("bytes of SRAM it runs from"), std::string::npos);
    EXPECT_TRUE(sim.target->SeenCommands().empty());

    sim.session.SetLoaderFile(WriteFile("Zarn_TTL.zarn", MakeSampleLoader()));
    SimFaults faults;
    faults.flipInRead = 2;  // the second piece of the SRAM read-back
    faults.flipOffset = 5;
    sim.target->SetFaults(faults);
    UpgradeFields(sim, detector);
    EXPECT_EQ(sim.session.m_outcome, Outcome::Failed);
    EXPECT_EQ(Seen().Count(ibr::kExecute), 0u);
    EXPECT_EQ(sim.controls.Messages().back(), kLoaderCompareFailed);
    EXPECT_EQ(sim.target->CurrentState(), SimulatedTransmitter::State::BootRom);
}

// What runs is the plan Execute checked: fields edited while the loader starts change nothing, and
// they are locked meanwhile.
TEST_F(LoaderUpgradeTest, FieldsEditedDuringTheLoaderPhaseChangeNothing)
{
    const std::vector<std::uint8_t> data = MakeSampleImage(3000, 5);
    sim.controls.PresetChecked(ctl::kDataSelected, true);
    const std::string dataPath = WriteFile("data.bin", data);
    sim.session.SetDataFile(dataPath, "data.bin");
    sim.controls.Preset(ctl::kDataPath, dataPath);
    sim.controls.Preset(ctl::kDataAddress, "100000");
    bool edited = false;
    bool lockedMeanwhile = false;
    sim.clock.OnSleep([&](Clock::TimePoint) {
        if (edited || sim.target->CurrentState() != SimulatedTransmitter::State::Rebooting)
            return;
        edited = true;
        lockedMeanwhile = !sim.controls.IsEnabled(ctl::kDataAddress) && !sim.controls.IsEnabled(ctl::kDataSelected) &&
                          !sim.controls.IsEnabled(ctl::kSerialOption);
        sim.controls.Preset(ctl::kDataAddress, "180000");
        sim.controls.PresetChecked(ctl::kSerialOption, true);
        sim.controls.Preset(ctl::kNumber, "41414141");
        sim.controls.Preset(ctl::kOffset, "60000");
    });
    sim.session.m_bBusy = true;
    DispatchExecute(sim.session, detector, sim.controls);
    sim.clock.OnSleep(nullptr);
    ASSERT_TRUE(edited);
    EXPECT_TRUE(lockedMeanwhile);
    EXPECT_EQ(sim.session.m_outcome, Outcome::Done);
    const std::vector<std::uint8_t> flash = sim.target->Flash();
    EXPECT_EQ(Slice(flash, 0x100000, data.size()), data);
    EXPECT_EQ(Slice(flash, 0x180000, 16), std::vector<std::uint8_t>(16, 0xFF)) << "the edited address is not used";
    EXPECT_EQ(Slice(flash, 0x60000, 4), std::vector<std::uint8_t>(4, 0xFF)) << "no serial number was planned";
    EXPECT_TRUE(sim.controls.IsEnabled(ctl::kDataAddress)) << "given back at the end";
}

// Two transmitters: the one named (--device) runs its boot ROM, the other already runs its loader
// and is found first. The loader goes to the named one, and only the named one is upgraded.
TEST(LoaderUpgradeBindingTest, OnlyTheTransmitterTheOperationStartedWithIsUpgraded)
{
    TempFolder folder;
    VirtualClock clock;
    RecordingControlMap controls;
    DialogObserver observer{controls};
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
    const std::string imagePath = (folder.Path() / kSampleImageName).string();
    ASSERT_TRUE(WriteBytes(imagePath, image));
    const std::string loaderPath = (folder.Path() / "Zarn_TTL.zarn").string();
    ASSERT_TRUE(WriteBytes(loaderPath, MakeSampleLoader()));
    session.SetCodeFile(imagePath, kSampleImageName);
    session.SetLoaderFile(loaderPath);
    controls.Preset(ctl::kCodePath, imagePath);
    controls.Preset(ctl::kIdText, kSampleImageName);
    controls.PresetChecked(ctl::kCodeSelected, true);
    controls.PresetChecked(ctl::kCheckId, true);
    controls.PresetMode(mode::kFlashUpgrade);
    const std::vector<std::uint8_t> otherBefore = foundFirst->Flash();

    ASSERT_EQ(detector.ConnectNode(node), ConnectionState::Connected);
    foundFirst->ClearSeenCommands();
    session.m_bBusy = true;
    DispatchExecute(session, detector, controls);

    EXPECT_EQ(session.m_outcome, Outcome::Done);
    EXPECT_EQ(Slice(named->Flash(), 0, image.size()), image);
    EXPECT_TRUE(foundFirst->Flash() == otherBefore) << "the other transmitter is left as it was";
    EXPECT_TRUE(foundFirst->SeenCommands().empty()) << "and is sent nothing";
}

}  // namespace
