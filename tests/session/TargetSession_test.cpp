/*
 * Checks a session built on a recording observer, a recording trace sink and a virtual clock. A
 * call made on session.Observer() goes two ways: on to the front end's observer, and into the
 * record that session.Shown() keeps of messages, the last step and the version check. The
 * remaining tests cover the state at the start and the jobs posted to the session.
 */
#include "session/TargetSession.h"
#include "session/VirtualClock.h"
#include "tests/support/RecordingObserver.h"
#include "tests/support/RecordingTraceSink.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace {

// The session is given references to the other three members, so it is declared last: it is built
// after them and destroyed before them.
struct SessionTest : testing::Test {
    VirtualClock clock;
    RecordingObserver observer;
    RecordingTraceSink trace;
    TargetSession session{observer, trace, clock};
};

TEST_F(SessionTest, StartsEmptyAndDisconnected)
{
    EXPECT_EQ(session.Device(), nullptr);
    EXPECT_FALSE(session.m_bConnected);
    EXPECT_FALSE(session.m_bBusy);
    EXPECT_FALSE(session.m_bNeedReboot);
    EXPECT_EQ(session.m_seriesOffset, 0);
    EXPECT_EQ(session.m_reply, (std::array<std::uint8_t, 8>{}));
    // Not a member of the session, so this value is shared with whatever else runs in the test
    // process.
    EXPECT_EQ(g_nExitCode, -1);
}

// The session hands the lock to its observer as it is, through the texts it keeps for results; the
// messages an operation shows are kept until the next one starts.
TEST_F(SessionTest, TellsTheObserverAndKeepsTheMessagesShown)
{
    // The sense turns over on the way: enabling false arrives at the observer as inputs held,
    // enabling true as inputs released.
    session.EnableOperationControls(false);
    EXPECT_TRUE(observer.InputsHeld());
    session.EnableOperationControls(true);
    EXPECT_FALSE(observer.InputsHeld());

    session.Observer().Message("first");
    // Sent between two messages to show that a step goes to LastStep() and does not end up in
    // Messages().
    session.Observer().Step("Block Erasing ...");
    session.Observer().Message("second");
    EXPECT_EQ(observer.Messages(), (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(session.Shown().Messages(), (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(session.Shown().LastStep(), "Block Erasing ...");
    session.Shown().Restart();
    EXPECT_TRUE(session.Shown().Messages().empty());
    // Checks that no step is held any more, which is different from holding an empty text.
    EXPECT_FALSE(session.Shown().LastStep());
}

// What the operations tell through the session reaches the front end's observer unchanged, in
// order, the answer to a question included.
TEST_F(SessionTest, EveryCallReachesTheFrontEnd)
{
    using Kind = ObserverEvent::Kind;
    OperationObserver& told = session.Observer();
    // Scripts one answer. The first Ask uses it up and is recorded with 1; the second finds none
    // and is recorded with 0.
    observer.AnswerNext(true);
    told.Step("step");
    told.Status("Connected");
    // Recorded below as a Progress event of 40; the 4 and the 10 do not appear in the compared
    // event.
    told.ProgressBytes(40, 4, 10);
    told.Message("message");
    EXPECT_TRUE(told.Ask("question"));
    EXPECT_FALSE(told.Ask("again")) << "the script is used up: Cancel";
    told.Warning("Warning", "text");
    told.Fact(OperationFact::Chip, "Quor");
    told.InputsLocked(true);
    told.StartAllowed(false);
    told.DetectionStarted();
    told.TargetGone();
    told.VersionCheckDue();
    told.ExchangeFields(true);
    // The whole list is compared, so a missing, extra or reordered call fails. The number in an
    // event is a percentage, an answer, a flag or the value of the fact, depending on its kind,
    // and a warning's title and text are joined with a colon.
    EXPECT_EQ(observer.Events(),
              (std::vector<ObserverEvent>{{Kind::Step, "step"},
                                          {Kind::Status, "Connected"},
                                          {Kind::Progress, "", 40},
                                          {Kind::Message, "message"},
                                          {Kind::Question, "question", 1},
                                          {Kind::Question, "again", 0},
                                          {Kind::Warning, "Warning: text"},
                                          {Kind::Fact, "Quor", static_cast<int>(OperationFact::Chip)},
                                          {Kind::InputsLocked, "", 1},
                                          {Kind::StartAllowed, "", 0},
                                          {Kind::DetectionStarted, ""},
                                          {Kind::TargetGone, ""},
                                          {Kind::VersionCheck, ""},
                                          {Kind::ExchangeFields, "", 1}}));
    // The version check is also kept in the session's own record, besides being passed on.
    EXPECT_TRUE(session.Shown().VersionCheckAsked());
}

// A step and its percentage reach a front end in one call, so that its view shows them together;
// the base class would split them into two, and a bar painted between them goes back.
TEST(SessionObserver, AStepWithItsPercentageReachesTheFrontEndInOneCall)
{
    // Takes the combined call in begun and counts in split each Step or Progress that arrives on
    // its own, so a session that fell back to two calls would leave split at 2.
    struct OneCall final : OperationObserver {
        // The text is copied because a string_view need not stay valid after the call.
        void BeginStep(std::string_view text, int percent) override { begun.emplace_back(std::string(text), percent); }
        void Step(std::string_view) override { ++split; }
        void Progress(int) override { ++split; }
        void Status(std::string_view) override {}
        void Message(std::string_view) override {}
        bool Ask(std::string_view) override { return false; }
        void Warning(std::string_view, std::string_view) override {}
        void Fact(OperationFact, std::string_view) override {}
        std::vector<std::pair<std::string, int>> begun;
        int split = 0;
    } frontEnd;
    VirtualClock clock;
    RecordingTraceSink trace;
    TargetSession session{frontEnd, trace, clock};
    session.Observer().BeginStep("Data Compare...", 0);
    EXPECT_EQ(frontEnd.begun, (std::vector<std::pair<std::string, int>>{{"Data Compare...", 0}}));
    EXPECT_EQ(frontEnd.split, 0);
    EXPECT_EQ(session.Shown().LastStep(), "Data Compare...");
}

TEST_F(SessionTest, JobsCopyPathsAndAllRun)
{
    session.SetCodeFile("/tmp/a.bin", "a.bin");
    std::atomic<int> ran{0};
    for (int i = 0; i < 4; ++i)
        session.PostJob([&] {
            // Each job works on its own copy of the paths. The name compared is the second
            // argument of SetCodeFile, not the full path.
            const FilePaths paths = session.CopyPaths();
            if (paths.codeName == "a.bin")
                ++ran;
        });
    // The jobs hold ran and session by reference, so they must have ended before the count is read
    // and before the test returns.
    session.WaitForJobs();
    EXPECT_EQ(ran, 4);
    EXPECT_FALSE(session.HasPendingJobs());
}

}  // namespace
