/*
 * Drives the target detection from the first look at the device tree to the chip query and checks
 * what it leaves behind: status texts, traced lines, commands sent, session fields and the device
 * record. The clock records its pauses, and hooks on them plug in, unlock or change things between
 * two attempts. The first detection shows no attempt counter, so tests of the counter spend one
 * run beforehand and call Forget to drop what that run recorded.
 */
#include "boot/daverivur.h"
#include "config/IniFile.h"
#include "device/TargetList.h"
#include "sim/SampleFiles.h"
#include "tests/device/DetectorRig.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <sstream>

namespace {

using namespace std::chrono_literals;
using Strings = std::vector<std::string>;
using Kind = ControlEvent::Kind;

std::string ReadFile(const std::string& path)
{
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Both ends are included: 1 to 3 gives three texts.
Strings CountingTexts(int from, int to)
{
    Strings texts;
    for (int i = from; i <= to; ++i)
        texts.push_back("Connecting...(" + std::to_string(i) + ")");
    return texts;
}

// The rig is a base class, so every test starts with a fresh platform, session and set of
// controls.
struct TargetDetectorTest : DetectorRig, testing::Test {};

TEST_F(TargetDetectorTest, FirstRunFindsTheTargetConnectsAndReadsTheChip)
{
    EXPECT_EQ(Detector().DetectTarget(10), ConnectionState::Connected);

    EXPECT_EQ(Statuses(), (Strings{"Detecting target ...", "Connected"}));
    EXPECT_EQ(controls.TextsOf(ctl::kChipIdentity), (Strings{"Refresh...", "Quor   "}));
    EXPECT_EQ(controls.TextsOf(ctl::kProgressText), Strings{""});
    EXPECT_EQ(controls.VersionTimerStarts(), 1);
    EXPECT_TRUE(session.m_bConnected);
    EXPECT_FALSE(session.m_bBusy);
    EXPECT_TRUE(controls.AcceptsFiles()) << "operation controls freed again";
    EXPECT_TRUE(controls.IsEnabled(ctl::kCodePathText));
    EXPECT_TRUE(controls.IsEnabled(ctl::kCodePath));
    EXPECT_EQ(session.m_strDeviceId, "USB\\VID_0416&PID_B190");
    EXPECT_EQ(session.m_strDrivePath[0], SimulatedPlatform::kTargetNode);
    ASSERT_TRUE(session.Device());
    // The one pause belongs to the single attempt. The first probe is answered at once, so no
    // pause for probing follows.
    EXPECT_EQ(clock.Sleeps(), std::vector<Clock::Duration>{100ms});
    EXPECT_EQ(SubCommands(), (std::vector<std::uint8_t>{ibr::kProbe, ibr::kReadChipId}));
    EXPECT_EQ(trace.Lines(), (Strings{
                                 "Instance id USB\\VID_0416&PID_B190\\SIM0001\n\n",
                                 "Device Descriptor Boot Device - Drive (sg-sim0)\n",
                                 "Mass Storage Connected !\n",
                                 "Handle=0x1\n",
                                 "CompanyID =5a\n",
                                 "ChipID =31\n",
                             }));
}

TEST_F(TargetDetectorTest, FirstRunWithoutTargetShowsNoCounter)
{
    target->Unplug();
    // Both fields start with values other than those expected below, so the test sees that the run
    // itself sets them.
    session.m_bNeedReboot = true;
    session.m_outcome = Outcome::None;

    EXPECT_EQ(Detector().DetectTarget(10), ConnectionState::NotFound);

    EXPECT_EQ(Statuses(), (Strings{"Detecting target ...", "Disconnected"}));
    EXPECT_EQ(session.m_strStatus, "Detecting target ...") << "the not-found text is shown only";
    EXPECT_EQ(controls.TextsOf(ctl::kChipIdentity), (Strings{"Refresh...", "Unknown"}));
    // Every attempt pauses once, also the last: 10 attempts wait 10 x 100 ms.
    EXPECT_EQ(clock.Sleeps(), std::vector<Clock::Duration>(10, 100ms));
    EXPECT_EQ(TraceCount(" No Device found\n"), 10);
    EXPECT_EQ(controls.VersionTimerStarts(), 0);
    EXPECT_FALSE(session.m_bConnected);
    EXPECT_FALSE(session.m_bBusy);
    EXPECT_FALSE(session.m_bNeedReboot);
    EXPECT_EQ(session.m_outcome, Outcome::NoTarget);
    EXPECT_TRUE(target->SeenCommands().empty()) << "no query on an empty handle";
    EXPECT_FALSE(Detector().IsFirstDetection());
}

TEST_F(TargetDetectorTest, ReconnectWithoutTargetCountsItsAttempts)
{
    target->Unplug();
    // Uses up the first detection, which would show no counter.
    Detector().DetectTarget(10);
    Forget();

    Detector().OnReconnect();
    // The reconnect runs as a job of the session, so its texts are complete only after this wait.
    session.WaitForJobs();

    Strings expected{"Detecting target ..."};
    for (const auto& text : CountingTexts(1, 10))
        expected.push_back(text);
    expected.push_back("Disconnected");
    EXPECT_EQ(Statuses(), expected);
}

TEST_F(TargetDetectorTest, TargetPluggedInDuringTheRetriesIsFoundAtTheNextAttempt)
{
    target->Unplug();
    Detector().DetectTarget(1);
    Forget();
    int sleeps = 0;
    // An attempt looks for the device first and pauses afterwards. Plugged in during the second
    // pause, the target has already been missed by attempt 2 and is found by attempt 3.
    clock.OnSleep([&](Clock::TimePoint) {
        if (++sleeps == 2)
            target->Plug();
    });

    EXPECT_EQ(Detector().DetectTarget(10), ConnectionState::Connected);
    EXPECT_EQ(Statuses(), (Strings{"Detecting target ...", "Connecting...(1)", "Connecting...(2)", "Connecting...(3)",
                                   "Connected"}));
}

TEST_F(TargetDetectorTest, FindsTheTargetAgainAfterTheLoaderRestartedIt)
{
    // What the loader upgrade does: start the loader, forget the handle, detect with 30 attempts.
    ASSERT_EQ(Detector().DetectTarget(10), ConnectionState::Connected);
    // A buffer for the replies of the two commands that start the transfer and the loader.
    std::vector<std::uint8_t> scratch(kScratchReplyLength);
    ASSERT_TRUE(IbrSetSramStart(session.Device(), scratch));
    ASSERT_TRUE(IbrWrite(session.Device(), trace, MakeSampleLoader()));
    ASSERT_TRUE(IbrExecute(session.Device(), scratch));
    session.SetDeviceAt(0, nullptr);
    Forget();

    EXPECT_EQ(Detector().DetectTarget(30), ConnectionState::Connected);
    EXPECT_EQ(Statuses().back(), "Connected");
    // Attempt n looks after n - 1 pauses. Fifteen pauses of 100 ms make up the 1500 ms, so attempt
    // 16 is the first to find the device, which 10 attempts would not have reached.
    EXPECT_EQ(Statuses()[Statuses().size() - 2], "Connecting...(16)") << "away for 1500 ms";
    EXPECT_EQ(target->CurrentState(), SimulatedTransmitter::State::Loader);
    EXPECT_TRUE(session.m_bConnected);
}

TEST_F(TargetDetectorTest, FoundButNotAnsweringKeepsConnectedSet)
{
    platform.SetTargetSilent(true);

    EXPECT_EQ(Detector().DetectTarget(10), ConnectionState::NotAnswering);

    // "Connected" appears as soon as the node is open. The probes come after that, and their
    // failure replaces the text.
    EXPECT_EQ(Statuses(), (Strings{"Detecting target ...", "Connected", "Disconected"}));
    EXPECT_EQ(session.m_strStatus, "Disconected");
    EXPECT_EQ(clock.Sleeps(), std::vector<Clock::Duration>(5, 100ms)) << "one attempt, four probes";
    EXPECT_EQ(controls.TextsOf(ctl::kChipIdentity), Strings{"Refresh..."});
    // The flag follows the node that was found, not the answer. Whether the target answers is told
    // by the returned state, and the version timer starts only when it does.
    EXPECT_TRUE(session.m_bConnected);
    EXPECT_FALSE(session.m_bBusy);
    EXPECT_EQ(controls.VersionTimerStarts(), 0);
    EXPECT_EQ(session.m_outcome, Outcome::NoTarget);
    EXPECT_TRUE(controls.Messages().empty());
}

TEST_F(TargetDetectorTest, ALaterNodeThatOpensCarriesTheCommands)
{
    scripted.AddUsb("1-1", "0416", "b190", {"/dev/sg1", "/dev/sg2"}, "Boot Device");
    scripted.FailOpen("/dev/sg1", EBUSY);
    scripted.openers["/dev/sg2"] = [this] { return target->Open(); };

    EXPECT_EQ(Detector(scripted).DetectTarget(10), ConnectionState::Connected);

    // A node keeps its place in the list even if an earlier one fails to open: the second path and
    // its handle both sit at index 1, and the session's current device is the first handle that
    // opened.
    EXPECT_EQ(session.Device(), session.DeviceAt(1));
    EXPECT_EQ(session.m_strDrivePath[1], "/dev/sg2");
    const Strings lines = trace.Lines();
    const auto open = std::find(lines.begin(), lines.end(), "Mass Storage Connected !\n");
    // Makes sure that the three lines after "open" exist before they are read. If the line was not
    // found the distance is 0, and the test stops here.
    ASSERT_GE(std::distance(open, lines.end()), 4);
    EXPECT_EQ(*(open + 1), FormatCommandResult(EBUSY, kOpenFailedResultLine));
    EXPECT_EQ(*(open + 2), "No device found!\n");
    EXPECT_EQ(*(open + 3), "Handle=0x1\n");
    EXPECT_TRUE(controls.Messages().empty()) << "a busy node is no permission problem";
}

TEST_F(TargetDetectorTest, OnlyTheFirstEightNodesAreTried)
{
    Strings nodes;
    for (int i = 0; i < 10; ++i)
        nodes.push_back("/dev/sg" + std::to_string(i));
    // None of the ten nodes has a scripted opener, so each open fails with ENOENT. The result is
    // still NotAnswering and not NotFound, because the walk did find nodes.
    scripted.AddUsb("1-1", "0416", "b190", nodes);

    EXPECT_EQ(Detector(scripted).DetectTarget(1), ConnectionState::NotAnswering);

    // With a single attempt every path is opened at most once, so this list also shows that the
    // ninth and tenth node were left out.
    EXPECT_EQ(scripted.opened, Strings(nodes.begin(), nodes.begin() + 8));
    EXPECT_EQ(Strings(session.m_strDrivePath.begin(), session.m_strDrivePath.end()),
              Strings(nodes.begin(), nodes.begin() + 8));
    EXPECT_EQ(TraceCount("No device found!\n"), 8);
}

TEST_F(TargetDetectorTest, ANodeWithoutPermissionIsExplainedOnce)
{
    platform.SetOpenError(SimulatedPlatform::kTargetNode, EACCES);

    EXPECT_EQ(Detector().DetectTarget(10), ConnectionState::NotAnswering);
    // The second run checks that the notice is not repeated: two runs of 10 attempts give 20
    // refusals in the trace but one message.
    EXPECT_EQ(Detector().DetectTarget(10), ConnectionState::NotAnswering);

    EXPECT_EQ(Statuses().back(), "Disconected");
    EXPECT_EQ(session.m_outcome, Outcome::NoPermission);
    ASSERT_EQ(controls.Messages().size(), 1u);
    EXPECT_EQ(controls.Messages()[0], PermissionNoticeText(SimulatedPlatform::kTargetNode));
    EXPECT_NE(controls.Messages()[0].find("70-vedarer-ovov.rules"), std::string::npos);
    // Every attempt of both runs tried again: the access might have come meanwhile.
    EXPECT_EQ(TraceCount(FormatCommandResult(EACCES, kOpenFailedResultLine)), 20);
    EXPECT_EQ(TraceCount("No device found!\n"), 20);
}

// A node that has just come is root's until udev has given the user access: the detection waits
// for that like for a device still on its way, and says nothing about permissions.
TEST_F(TargetDetectorTest, ANodeRefusedAtFirstIsTakenOnceItOpens)
{
    Detector().DetectTarget(1);
    Forget();
    platform.SetOpenError(SimulatedPlatform::kTargetNode, EACCES);
    int sleeps = 0;
    // Access comes during the third pause, after three refused attempts, so the fourth attempt
    // opens the node. The notice belongs to a run that ends without access, and so none appears
    // here.
    clock.OnSleep([&](Clock::TimePoint) {
        if (++sleeps == 3)
            platform.SetOpenError(SimulatedPlatform::kTargetNode, 0);
    });

    EXPECT_EQ(Detector().DetectTarget(10), ConnectionState::Connected);
    EXPECT_EQ(Statuses(), (Strings{"Detecting target ...", "Connecting...(1)", "Connecting...(2)", "Connecting...(3)",
                                   "Connecting...(4)", "Connected"}));
    EXPECT_EQ(TraceCount(FormatCommandResult(EACCES, kOpenFailedResultLine)), 3);
    EXPECT_TRUE(controls.Messages().empty());
    EXPECT_NE(session.m_outcome, Outcome::NoPermission);
}

TEST_F(TargetDetectorTest, ARunReplacesTheHandlesOfTheLastOne)
{
    ASSERT_EQ(Detector().DetectTarget(10), ConnectionState::Connected);
    // Held weakly so that the test does not keep the transport alive itself: expired means that no
    // owner is left and the old handle was released before or during the second run.
    const std::weak_ptr<BootTransport> first = session.Device();
    ASSERT_EQ(Detector().DetectTarget(10), ConnectionState::Connected);
    EXPECT_TRUE(first.expired()) << "the old node is closed";
    EXPECT_TRUE(session.Device());
}

TEST_F(TargetDetectorTest, ConnectNodeUsesTheGivenNodeWithoutAWalk)
{
    EXPECT_EQ(Detector().ConnectNode(SimulatedPlatform::kTargetNode), ConnectionState::Connected);
    EXPECT_EQ(Statuses(), (Strings{"Detecting target ...", "Connected"}));
    // The label line is written by the tree walk, so its absence shows that the named node was
    // opened directly.
    EXPECT_EQ(TraceCount("Device Descriptor Boot Device - Drive (sg-sim0)\n"), 0);
    EXPECT_EQ(controls.VersionTimerStarts(), 1);

    // A named node that is not there is reported as missing, not as a transmitter that is silent.
    EXPECT_EQ(Detector().ConnectNode("/dev/no-such-node"), ConnectionState::NotFound);
    EXPECT_EQ(Statuses().back(), "Disconnected");
}

TEST_F(TargetDetectorTest, TheDeviceRecordIsWrittenOncePerContentAcrossManyAttempts)
{
    target->Unplug();
    const std::filesystem::path record = RecordPath();
    // After every attempt: a record that has only one name was written since the last look; a
    // second name keeps it (and its inode) from being taken for a new one later.
    int writes = 0;
    int attempt = 0;
    int kept = 0;
    // Each link gets a new number as its name, because a name already in use would make the call
    // throw.
    const auto keep = [&] { std::filesystem::create_hard_link(record, folder.Path() / std::to_string(++kept)); };
    clock.OnSleep([&](Clock::TimePoint) {
        ++attempt;
        // This throws if the record does not exist, so the hook also relies on every attempt
        // writing a missing record before it pauses.
        if (std::filesystem::hard_link_count(record) == 1) {
            ++writes;
            keep();
        }
        // The changed file gets its second name at once, so the hook does not count it as a write.
        // Attempt 5 finds other contents and replaces it with a file of one name, which is
        // counted.
        if (attempt == 4) {  // somebody changes it: written again once
            std::filesystem::remove(record);
            std::ofstream(record) << "vid=0416\npid=FFFF\n";
            keep();
        }
        if (attempt == 7)  // somebody removes it: written again once
            std::filesystem::remove(record);
    });

    Detector().DetectTarget(10);
    ASSERT_EQ(attempt, 10);
    // The counted writes are those of attempts 1, 5 and 8: the first record, the one after the
    // change and the one after the removal.
    EXPECT_EQ(writes, 3);
    EXPECT_EQ(TraceCount("Create Key error !"), 0);
    EXPECT_EQ(ReadFile(RecordPath()), "vid=0416\npid=B190\n");
    EXPECT_EQ(session.m_hRegKey, RecordPath());

    // Besides having the right bytes, the record must be readable through the ini parser.
    CIniFile ini;
    ini.SetIniPath(RecordPath());
    ASSERT_TRUE(ini.ParseFile());
    EXPECT_EQ(ini.LookupValue("", "vid"), "0416");
    EXPECT_EQ(ini.LookupValue("", "pid"), "B190");
}

TEST(DeviceRecordFailure, AnUnwritableRecordIsTracedOnEveryAttemptAndDetectionGoesOn)
{
    DetectorRig rig;
    rig.target->Unplug();
    const std::string blocked = (rig.folder.Path() / "file").string();
    std::ofstream(blocked) << "not a folder";
    // Built by hand because the record path has to lead through a regular file, where no folder
    // can be created.
    TargetDetector detector(rig.session, rig.platform, blocked + "/Ferrocopy/device.ini");

    EXPECT_EQ(detector.DetectTarget(3), ConnectionState::NotFound);
    // A failed write is tried again on each attempt and does not end the search, so both lines
    // appear three times. The session's record path stays empty, as no record was written.
    EXPECT_EQ(rig.TraceCount("Create Key error !"), 3);
    EXPECT_TRUE(rig.session.m_hRegKey.empty());
    EXPECT_EQ(rig.TraceCount(" No Device found\n"), 3);
}

TEST(ListTargetNodes, ListsOnlyTheTargetsNodes)
{
    DetectorRig rig;
    rig.platform.AddOtherDevice({"0781", "5567", "STICK", "Stick", {"/dev/sg0"}});
    // Same vendor but the next product number, so a filter that looked at the vendor alone would
    // list this device too.
    rig.platform.AddOtherDevice({"0416", "b191", "OTHER", "Other", {"/dev/sg2"}});

    const std::vector<TargetNodeInfo> targets = ListTargetNodes(rig.platform);
    ASSERT_EQ(targets.size(), 1u);
    EXPECT_EQ(targets[0].nodePath, SimulatedPlatform::kTargetNode);
    EXPECT_EQ(targets[0].serial, SimulatedPlatform::kTargetSerial);
    EXPECT_EQ(targets[0].instanceId, "USB\\VID_0416&PID_B190\\SIM0001");
    // Listing only reads the tree: the target receives no command.
    EXPECT_TRUE(rig.target->SeenCommands().empty());

    rig.target->Unplug();
    EXPECT_TRUE(ListTargetNodes(rig.platform).empty());
}

}  // namespace
