/*
 * Runs upgrade, identity write, info, dump and listing against simulated transmitters and checks
 * the OperationResult each returns, together with what the observer was told. The fixture connects
 * a session to a target already in its loader, without a search, so an operation can be called at
 * once. A result carries the outcome, facts, messages and time of one call, while the observer
 * keeps adding up over a whole test. Time comes from one virtual clock shared by the targets and
 * the session.
 */
#include "device/TargetDetector.h"
#include "ops/FirmwareIdentity.h"
#include "ops/FlashDump.h"
#include "ops/TransmitterList.h"
#include "ops/Upgrade.h"
#include "ops/UpgradePlan.h"
#include "session/OperationObserver.h"
#include "session/TargetSession.h"
#include "session/VirtualClock.h"
#include "sim/SampleFiles.h"
#include "sim/SimulatedPlatform.h"
#include "sim/SimulatedTransmitter.h"
#include "tests/support/RecordingTraceSink.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// The operations as a front end without a dialog calls them: a checked plan in, a typed result
// out, and what they tell on the way through the observer alone.
namespace {

// Collects what the operations report so tests can compare it afterwards. Status texts are
// dropped, and warnings land in messages, so an empty messages list also proves that no warning
// was given.
struct ToldObserver final : OperationObserver {
    void Step(std::string_view text) override { steps.emplace_back(text); }
    void Status(std::string_view) override {}
    // Checked at each call instead of recorded, so a value out of range fails whichever test
    // causes it.
    void Progress(int percent) override { EXPECT_TRUE(percent >= 0 && percent <= 100) << percent; }
    void Message(std::string_view text) override { messages.emplace_back(text); }
    // Answers at once with the preset value; false plays the user's Cancel.
    bool Ask(std::string_view question) override
    {
        questions.emplace_back(question);
        return answer;
    }
    void Warning(std::string_view, std::string_view text) override { messages.emplace_back(text); }
    void Fact(OperationFact fact, std::string_view text) override { facts.emplace_back(fact, std::string(text)); }
    void VersionCheckDue() override { ++versionChecks; }

    bool answer = true;
    std::vector<std::string> steps;
    std::vector<std::string> messages;
    std::vector<std::string> questions;
    std::vector<std::pair<OperationFact, std::string>> facts;
    int versionChecks = 0;
};

struct TypedOperationsTest : testing::Test {
    explicit TypedOperationsTest(const std::string& installed = "TX_Zarn_Can_V1000.bin")
        : target(std::make_shared<SimulatedTransmitter>(clock, LoaderRunning(installed))),
          platform(std::make_unique<SimulatedPlatform>(target))
    {
        session.SetDeviceAt(0, target->Open());
        session.m_bConnected = true;
    }
    // Static because the constructor calls it while the members are still being built, and it
    // needs none of them.
    static SimConfig LoaderRunning(const std::string& installed)
    {
        SimConfig config;
        config.startInLoader = true;
        config.installedFirmware = installed;
        return config;
    }
    std::string Write(const std::string& name, const std::vector<std::uint8_t>& bytes)
    {
        const auto path = folder.Path() / name;
        EXPECT_TRUE(WriteBytes(path, bytes));
        return path.string();
    }
    UpgradePlan Plan(UpgradeRequest request)
    {
        // The target already runs its loader, so the plan is made without one, whatever the caller
        // set.
        request.loader.reset();
        const CheckedUpgrade checked = CheckUpgradeRequest(request);
        EXPECT_TRUE(checked.plan) << checked.refusal.message;
        // A refused request has already failed the test above; the default plan only avoids
        // reading an unset optional.
        return checked.plan.value_or(UpgradePlan{});
    }

    // The declaration order matters, because members are built in it: target takes clock, platform
    // takes target, session takes told, trace and clock, and detector takes session, platform and
    // a path in folder. Destruction runs the other way round.
    TempFolder folder;
    VirtualClock clock;
    RecordingTraceSink trace;
    ToldObserver told;
    std::shared_ptr<SimulatedTransmitter> target;
    std::unique_ptr<SimulatedPlatform> platform;
    TargetSession session{told, trace, clock};
    TargetDetector detector{session, *platform, (folder.Path() / "device.ini").string()};
};

TEST_F(TypedOperationsTest, AnUpgradesResultTellsWhatItWroteAndWhatComesNext)
{
    UpgradeRequest request;
    request.image = Write("TX_Zarn_Can_V1010.bin", MakeSampleImage(70'000));
    request.dataFile = Write("data.bin", MakeSampleImage(5000, 7));
    request.dataAddress = "100000";
    // 00FF is read as 0xFF, so the next number offered is 100.
    request.serial = UpgradeRequest::Serial{"00FF", "1F0000"};
    const UpgradePlan plan = Plan(request);
    // Taken after planning and right before the call, so the difference is the operation's own
    // time on the virtual clock.
    const Clock::TimePoint started = clock.Now();
    const OperationResult result = RunUpgrade(session, detector, plan);
    const double elapsed = std::chrono::duration<double>(clock.Now() - started).count();

    EXPECT_EQ(result.outcome, Outcome::Done);
    EXPECT_EQ(result.route, OperationResult::Route::Sequence);
    EXPECT_EQ(result.facts.written, (std::vector<std::string>{"the identity record", "the code image", "the data image",
                                                              "the serial number"}));
    // 70,000 + 5000 + 4 = 75,004; the identity record is written but not part of this count.
    EXPECT_EQ(result.facts.verifiedBytes, 75'004) << "the code, the data and the serial number's four bytes";
    EXPECT_EQ(result.facts.installedBefore, "TX_Zarn_Can_V1000");
    EXPECT_EQ(result.facts.nextSerial, "100");
    EXPECT_TRUE(result.facts.warnings.empty());
    ASSERT_FALSE(told.steps.empty());
    EXPECT_EQ(told.steps.front(), "Download to SPI Falsh");
    EXPECT_EQ(told.steps.back(), "Complete!");
    EXPECT_TRUE(told.messages.empty());
    EXPECT_EQ(told.versionChecks, 1);
    // The texts and the time come with the result, on the session's clock.
    EXPECT_EQ(result.ending, "Complete!");
    EXPECT_TRUE(result.messages.empty());
    EXPECT_GT(elapsed, 0.0);
    EXPECT_DOUBLE_EQ(result.seconds, elapsed);
}

// Cancel on the device-type question ends the identity rewrite as refused, with nothing written.
TEST_F(TypedOperationsTest, AWriteIdAnsweredCancelIsRefusedAndWritesNothing)
{
    target->SetFlash(0x40010, std::vector<std::uint8_t>{'Q', 'X', 0});
    told.answer = false;
    // Taken after the bytes at 0x40010 are placed, so the final comparison covers them along with
    // the rest of the flash.
    const std::vector<std::uint8_t> before = target->Flash();
    const OperationResult result = WriteIdentity(session, WriteIdPlan{true, "TX_Zarn_Can_V1010.bin", "NEW"});
    EXPECT_EQ(result.outcome, Outcome::Refused);
    EXPECT_TRUE(result.facts.written.empty());
    EXPECT_EQ(told.questions.size(), 1u);
    EXPECT_EQ(target->Flash(), before);
}

TEST_F(TypedOperationsTest, InfoAndDumpHandTheirFactsBack)
{
    const OperationResult info = ReadInfo(session);
    EXPECT_EQ(info.outcome, Outcome::Done);
    EXPECT_EQ(info.facts.installed, "TX_Zarn_Can_V1000");
    EXPECT_EQ(info.facts.identityHex.size(), 40u);

    const std::string dump = (folder.Path() / "dump.bin").string();
    // ReadInfo ran on the same target before, so the refusal is judged by an unchanged count and
    // not by an empty log.
    const std::size_t sent = target->SeenCommands().size();
    const OperationResult refused = DumpFlash(session, DumpPlan{dump, 0});
    EXPECT_EQ(refused.outcome, Outcome::BadInput);
    EXPECT_EQ(target->SeenCommands().size(), sent) << "a size out of range is refused before any command";
    EXPECT_EQ(told.messages, std::vector<std::string>{"Please Check Read Data Size Value"});
    EXPECT_EQ(refused.messages, told.messages) << "the result tells the messages the observer was shown";
    EXPECT_FALSE(std::filesystem::exists(dump));

    const OperationResult saved = DumpFlash(session, DumpPlan{dump, 4096});
    EXPECT_EQ(saved.outcome, Outcome::Done);
    EXPECT_EQ(std::filesystem::file_size(dump), 4096u);
    // The observer still holds the refusal's message here, since nothing clears it; the new result
    // must not repeat it.
    EXPECT_TRUE(saved.messages.empty()) << "each operation tells its own messages only";
    EXPECT_EQ(saved.ending, "Complete!");
}

// Two transmitters, one running its loader and one in its boot ROM, then none: each is named as the
// system shows it and asked only when the request says so.
TEST_F(TypedOperationsTest, ListTellsEveryTransmitterAndAsksOnlyWhenAsked)
{
    // Built without a configuration, so this one is in its boot ROM while target runs its loader.
    const auto second = std::make_shared<SimulatedTransmitter>(clock);
    const std::string secondNode = platform->AddTarget(second);
    target->ClearSeenCommands();
    struct Case {
        bool askEach;
        std::vector<bool> answers;
        std::vector<bool> loader;
    };
    // When nobody is asked, loader is expected false even for the first target, whose loader does
    // run: false then says only that nothing was learned.
    for (const Case& c : {Case{true, {true, true}, {true, false}}, Case{false, {false, false}, {false, false}}}) {
        target->ClearSeenCommands();
        second->ClearSeenCommands();
        OperationResult result;
        // Listing runs as a session job, unlike the operations called directly above. The result
        // is captured by reference and read right afterwards, so RunJob must have finished the job
        // when it returns.
        session.RunJob([&] { result = ListTransmitters(session, *platform, ListRequest{c.askEach}); });
        EXPECT_EQ(result.outcome, Outcome::Done);
        ASSERT_EQ(result.transmitters.size(), 2u);
        EXPECT_EQ(result.transmitters[0].node, SimulatedPlatform::kTargetNode);
        EXPECT_EQ(result.transmitters[0].port, SimulatedPlatform::TargetPort(0));
        EXPECT_EQ(result.transmitters[0].serial, SimulatedPlatform::kTargetSerial);
        EXPECT_EQ(result.transmitters[1].node, secondNode);
        EXPECT_EQ(result.transmitters[1].port, SimulatedPlatform::TargetPort(1));
        EXPECT_EQ(result.transmitters[1].serial, "SIM0002");
        for (std::size_t i = 0; i < 2; ++i) {
            EXPECT_EQ(result.transmitters[i].answers, c.answers[i]) << i << " asked " << c.askEach;
            EXPECT_EQ(result.transmitters[i].loaderRunning, c.loader[i]) << i << " asked " << c.askEach;
        }
        EXPECT_EQ(target->SeenCommands().empty(), !c.askEach);
        EXPECT_EQ(second->SeenCommands().empty(), !c.askEach);
        EXPECT_TRUE(result.messages.empty());
    }

    // The objects stay alive after this; only their presence in the system ends, so the listing
    // must come back empty with NoTarget.
    target->Unplug();
    second->Unplug();
    OperationResult none;
    session.RunJob([&] { none = ListTransmitters(session, *platform, ListRequest{}); });
    EXPECT_EQ(none.outcome, Outcome::NoTarget);
    EXPECT_TRUE(none.transmitters.empty());
    EXPECT_EQ(none.messages, std::vector<std::string>{std::string(kNoTransmitterFound)});
}

}  // namespace
