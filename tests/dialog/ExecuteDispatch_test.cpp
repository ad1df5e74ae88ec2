#include "boot/daverivur.h"
#include "device/TargetDetector.h"
#include "dialog/ControlIds.h"
#include "dialog/DialogObserver.h"
#include "dialog/ExecuteDispatch.h"
#include "session/TargetSession.h"
#include "session/VirtualClock.h"
#include "sim/SampleFiles.h"
#include "sim/SimulatedPlatform.h"
#include "sim/SimulatedTransmitter.h"
#include "tests/support/JobBlocker.h"
#include "tests/support/RecordingControlMap.h"
#include "tests/support/RecordingTraceSink.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

namespace {

std::vector<std::uint8_t> FlashSlice(const std::vector<std::uint8_t>& flash, std::size_t offset, std::size_t length)
{
    return {flash.begin() + static_cast<std::ptrdiff_t>(offset),
            flash.begin() + static_cast<std::ptrdiff_t>(offset + length)};
}

// The dialog's Execute on a simulated transmitter fresh from its boot ROM: the fields filled in as
// a user would, shown through the dialog's own adapter, the transmitter found through the
// simulated platform.
struct ExecuteDispatchTest : testing::Test {
    ExecuteDispatchTest()
    {
        session.SetDeviceAt(0, target->Open());
        session.m_bConnected = true;
        session.m_strPort = SimulatedPlatform::TargetPort(0);
        image = MakeSampleImage();
        const std::string imagePath = Write(kSampleImageName, image);
        session.SetCodeFile(imagePath, kSampleImageName);
        session.SetLoaderFile(Write("Zarn_TTL.zarn", MakeSampleLoader()));
        controls.PresetChecked(ctl::kCodeSelected, true);
        controls.PresetChecked(ctl::kCheckId, true);
        controls.Preset(ctl::kCodePath, imagePath);
        controls.Preset(ctl::kCodeFileName, kSampleImageName);
        controls.Preset(ctl::kIdText, kSampleImageName);
    }
    std::string Write(const std::string& name, const std::vector<std::uint8_t>& bytes)
    {
        const std::string path = (folder.Path() / name).string();
        EXPECT_TRUE(WriteBytes(path, bytes));
        return path;
    }

    TempFolder folder;
    VirtualClock clock;
    RecordingControlMap controls;
    DialogObserver observer{controls};
    RecordingTraceSink trace;
    std::shared_ptr<SimulatedTransmitter> target = std::make_shared<SimulatedTransmitter>(clock);
    TargetSession session{observer, trace, clock};
    SimulatedPlatform platform{target};
    TargetDetector detector{session, platform, (folder.Path() / "device.ini").string()};
    std::vector<std::uint8_t> image;
};

TEST_F(ExecuteDispatchTest, ExecuteChoosesByTheReadyByteAndRefusesWhatIsWrong)
{
    const auto dispatch = [this] {
        ExecuteAction action = ExecuteAction::Nothing;
        session.RunJob([&] { action = DispatchExecute(session, detector, controls); });
        EXPECT_FALSE(session.m_bBusy);
        return action;
    };
    // Boot ROM only: the loader upgrade.
    EXPECT_EQ(dispatch(), ExecuteAction::LoaderUpgrade);
    EXPECT_EQ(session.m_outcome, Outcome::Done);
    // Now the loader runs: straight to the sequence.
    EXPECT_EQ(dispatch(), ExecuteAction::Upgrade);
    EXPECT_EQ(session.m_outcome, Outcome::Done);

    controls.PresetChecked(ctl::kDataSelected, true);
    const std::string data = Write("data.bin", MakeSampleImage(100));
    session.SetDataFile(data, "data.bin");
    controls.Preset(ctl::kDataPath, data);
    controls.Preset(ctl::kDataAddress, "1080");
    target->ClearSeenCommands();
    EXPECT_EQ(dispatch(), ExecuteAction::Nothing);
    EXPECT_EQ(controls.Messages().back(), "Start Address must be PAGE alignment (256 bytes)");
    EXPECT_TRUE(target->SeenCommands().empty());

    controls.Preset(ctl::kCodePath, "");
    EXPECT_EQ(dispatch(), ExecuteAction::Nothing);
    EXPECT_EQ(controls.Messages().back(), "Please Check your file!");
}

// The button marks the session busy before it returns, so a second press (or Enter) cannot queue a
// second upgrade behind the first.
TEST_F(ExecuteDispatchTest, ExecutePostsOneDispatchAndIgnoresPressesWhileBusy)
{
    std::size_t upgrades = 0;
    {
        JobBlocker running(session);
        EXPECT_TRUE(OnBnClickedExecute(session, detector, controls));
        EXPECT_TRUE(session.m_bBusy);
        EXPECT_FALSE(OnBnClickedExecute(session, detector, controls));
        EXPECT_TRUE(target->SeenCommands().empty());
    }
    for (const auto& seen : target->SeenCommands())
        upgrades += seen.SubCommand() == ibr::kExecute ? 1 : 0;
    EXPECT_EQ(upgrades, 1u);
    EXPECT_EQ(session.m_outcome, Outcome::Done);
    EXPECT_FALSE(session.m_bBusy);

    session.m_bConnected = false;
    EXPECT_FALSE(OnBnClickedExecute(session, detector, controls));
    EXPECT_FALSE(session.m_bBusy);
}

// What runs is the plan Execute checked: fields edited while the loader starts change nothing, and
// they are locked meanwhile.
TEST_F(ExecuteDispatchTest, FieldsEditedDuringTheLoaderPhaseChangeNothing)
{
    const std::vector<std::uint8_t> data = MakeSampleImage(3000, 5);
    controls.PresetChecked(ctl::kDataSelected, true);
    const std::string dataPath = Write("data.bin", data);
    session.SetDataFile(dataPath, "data.bin");
    controls.Preset(ctl::kDataPath, dataPath);
    controls.Preset(ctl::kDataAddress, "100000");
    bool edited = false;
    bool lockedMeanwhile = false;
    clock.OnSleep([&](Clock::TimePoint) {
        if (edited || target->CurrentState() != SimulatedTransmitter::State::Rebooting)
            return;
        edited = true;
        lockedMeanwhile = !controls.IsEnabled(ctl::kDataAddress) && !controls.IsEnabled(ctl::kDataSelected) &&
                          !controls.IsEnabled(ctl::kSerialOption);
        controls.Preset(ctl::kDataAddress, "180000");
        controls.PresetChecked(ctl::kSerialOption, true);
        controls.Preset(ctl::kNumber, "41414141");
        controls.Preset(ctl::kOffset, "60000");
    });
    session.m_bBusy = true;
    DispatchExecute(session, detector, controls);
    clock.OnSleep(nullptr);
    ASSERT_TRUE(edited);
    EXPECT_TRUE(lockedMeanwhile);
    EXPECT_EQ(session.m_outcome, Outcome::Done);
    const std::vector<std::uint8_t> flash = target->Flash();
    EXPECT_EQ(FlashSlice(flash, 0x100000, data.size()), data);
    EXPECT_EQ(FlashSlice(flash, 0x180000, 16), std::vector<std::uint8_t>(16, 0xFF)) << "the edited address is not used";
    EXPECT_EQ(FlashSlice(flash, 0x60000, 4), std::vector<std::uint8_t>(4, 0xFF)) << "no serial number was planned";
    EXPECT_TRUE(controls.IsEnabled(ctl::kDataAddress)) << "given back at the end";
}

// Two transmitters, the named one in its boot ROM, the other running its loader and found first:
// Execute in the dialog keeps the one it connected to.
TEST_F(ExecuteDispatchTest, TheDialogKeepsTheTransmitterItConnectedTo)
{
    SimConfig loaderRuns;
    loaderRuns.startInLoader = true;
    const auto foundFirst = std::make_shared<SimulatedTransmitter>(clock, loaderRuns);
    SimulatedPlatform two(foundFirst);
    const std::string node = two.AddTarget(target);
    TargetDetector twoDetector(session, two, (folder.Path() / "device.ini").string());
    controls.PresetMode(mode::kFlashUpgrade);
    const std::vector<std::uint8_t> otherBefore = foundFirst->Flash();

    ASSERT_EQ(twoDetector.ConnectNode(node), ConnectionState::Connected);
    foundFirst->ClearSeenCommands();
    session.m_bBusy = true;
    DispatchExecute(session, twoDetector, controls);

    EXPECT_EQ(session.m_outcome, Outcome::Done);
    EXPECT_EQ(FlashSlice(target->Flash(), 0, image.size()), image);
    EXPECT_TRUE(foundFirst->Flash() == otherBefore) << "the other transmitter is left as it was";
    EXPECT_TRUE(foundFirst->SeenCommands().empty()) << "and is sent nothing";
}

}  // namespace
