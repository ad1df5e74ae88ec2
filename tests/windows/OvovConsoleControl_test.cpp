// ovov.exe and its console's control events: Ctrl-C, Ctrl-Break and the console's closing stop it
// at once outside the flash write window; inside it the first only warns and the upgrade goes on,
// and a second Ctrl-C or Ctrl-Break within 5 seconds stops it (exit 130). The simulated transmitter
// runs at its realistic pace here, so that the write window lasts long enough to be hit from outside.
#include "tests/windows/ConsoleProcess.h"
#include "tests/windows/SampleFolder.h"

#include <gtest/gtest.h>

namespace {

// How Windows ends a process that Ctrl-C stops (STATUS_CONTROL_C_EXIT).
constexpr DWORD kStoppedByCtrlC = 0xC000013A;
constexpr const char* kWarning =
    "The transmitter's firmware is being written: stopping now leaves it without working firmware until it is "
    "upgraded again. The upgrade goes on; send the signal again within 5 seconds to stop anyway.";
constexpr const char* kStopped =
    "Stopped while the firmware was being written: the transmitter is left without working firmware until it is "
    "upgraded again.";

bool UnderWine()
{
    return ::GetProcAddress(::GetModuleHandleA("ntdll.dll"), "wine_get_version") != nullptr;
}

enum class Moment { BeforeTheWindow, InsideTheWindow, TwiceInsideTheWindow };
enum class Way { Generated, DeliveredAsTheConsoleDoes };

struct ControlCase {
    const char* name;
    DWORD event;
    Way way;
    Moment moment;
    // Wine's console refuses to generate every event but Ctrl-C: the test is skipped when it does.
    bool wineMayRefuse = false;
};

// Runs `ovov --simulate --json upgrade` and sends it the event at the moment: returns the process,
// ended. `sent` says whether the system took the event.
class ControlledUpgrade {
public:
    explicit ControlledUpgrade(const ControlCase& c)
        : m_case(c),
          // Ctrl-C reaches the programs of a console's group; a generated Ctrl-Break is sent to a group
          // of its own. (A program started in a group of its own takes no Ctrl-C, and under Wine no
          // event at all that is handed over as the console does.)
          m_ovov(OVOV_BINARY, {"--simulate", "--json", "upgrade"}, m_folder.Path(),
                 c.event == CTRL_BREAK_EVENT && c.way == Way::Generated)
    {
    }

    // Sends the event once, at the moment; false (and the system's error) when it was refused.
    bool Send(DWORD& error)
    {
        error = ERROR_SUCCESS;
        if (m_case.way == Way::Generated)
            return m_ovov.Generate(m_case.event, error);
        if (m_ovov.Deliver(m_case.event))
            return true;
        error = ::GetLastError();
        return false;
    }

    ConsoleProcess& Ovov() { return m_ovov; }

private:
    ControlCase m_case;
    SampleFolder m_folder;
    ConsoleProcess m_ovov;
};

#define SEND_EVENT(upgrade, c)                                                                                         \
    do {                                                                                                               \
        DWORD error = ERROR_SUCCESS;                                                                                   \
        if (!(upgrade).Send(error)) {                                                                                  \
            if ((c).wineMayRefuse && UnderWine())                                                                      \
                GTEST_SKIP() << "Wine's console does not deliver this event (GenerateConsoleCtrlEvent failed with "    \
                             << error << ")";                                                                          \
            FAIL() << "the system refused the event: error " << error;                                                 \
        }                                                                                                              \
    } while (false)

void ExpectStopsOrWarnsAsTheMomentWants(const ControlCase& c)
{
    ControlledUpgrade upgrade(c);
    ConsoleProcess& ovov = upgrade.Ovov();
    ASSERT_TRUE(ovov.Started());
    if (c.moment == Moment::BeforeTheWindow) {
        ASSERT_TRUE(ovov.WaitForLineWith("\"event\"")) << "the detection has begun\n" << ovov.Err();
        SEND_EVENT(upgrade, c);
        EXPECT_EQ(ovov.Wait(), kStoppedByCtrlC) << ovov.Out() << ovov.Err();
        EXPECT_EQ(ovov.Out().find("Block Erasing"), std::string::npos) << "stopped before anything was erased";
        return;
    }
    ASSERT_TRUE(ovov.WaitForLineWith("Block Erasing")) << ovov.Out() << ovov.Err();
    SEND_EVENT(upgrade, c);
    ASSERT_TRUE(ovov.WaitForLineWith("\"event\":\"warning\"")) << ovov.Out() << ovov.Err();
    if (c.moment == Moment::TwiceInsideTheWindow) {
        SEND_EVENT(upgrade, c);
        EXPECT_EQ(ovov.Wait(), 130u) << ovov.Out() << ovov.Err();
        EXPECT_EQ(LastLine(ovov.Err()), kStopped);
        EXPECT_NE(LastLine(ovov.Out()).find("\"exit\":130"), std::string::npos) << ovov.Out();
        return;
    }
    EXPECT_EQ(ovov.Wait(), 0u) << ovov.Out() << ovov.Err();
    EXPECT_NE(LastLine(ovov.Out()).find("\"ok\":true"), std::string::npos) << ovov.Out();
    EXPECT_NE(ovov.Err().find(kWarning), std::string::npos) << ovov.Err();
}

class OvovConsoleControl : public testing::TestWithParam<ControlCase> {};

TEST_P(OvovConsoleControl, StopsAtOnceOutsideTheWriteWindowAndInsideItOnlyWhenTheUserInsists)
{
    ExpectStopsOrWarnsAsTheMomentWants(GetParam());
}

// Ctrl-C the way the user gives it: GenerateConsoleCtrlEvent on the console ovov shares. Ctrl-Break
// and the console's closing handed over as the console hands them over: a test cannot close a
// console to another process's eyes, and Wine's console sends no Ctrl-Break (see OvovConsoleBreak).
// Closing inside the window keeps the upgrade running to its end here; Windows itself ends the
// program once it stops waiting for it.
INSTANTIATE_TEST_SUITE_P(
    Events, OvovConsoleControl,
    testing::Values(
        ControlCase{"CtrlCBefore", CTRL_C_EVENT, Way::Generated, Moment::BeforeTheWindow},
        ControlCase{"CtrlCInside", CTRL_C_EVENT, Way::Generated, Moment::InsideTheWindow},
        ControlCase{"CtrlCTwiceInside", CTRL_C_EVENT, Way::Generated, Moment::TwiceInsideTheWindow},
        ControlCase{"CtrlBreakBefore", CTRL_BREAK_EVENT, Way::DeliveredAsTheConsoleDoes, Moment::BeforeTheWindow},
        ControlCase{"CtrlBreakTwiceInside", CTRL_BREAK_EVENT, Way::DeliveredAsTheConsoleDoes,
                    Moment::TwiceInsideTheWindow},
        ControlCase{"CloseBefore", CTRL_CLOSE_EVENT, Way::DeliveredAsTheConsoleDoes, Moment::BeforeTheWindow},
        ControlCase{"CloseInside", CTRL_CLOSE_EVENT, Way::DeliveredAsTheConsoleDoes, Moment::InsideTheWindow}),
    [](const auto& info) { return std::string(info.param.name); });

// Ctrl-Break sent with GenerateConsoleCtrlEvent to ovov's process group. Wine's console refuses
// every event but Ctrl-C: there the test is skipped (a ctest test of its own, which shows the skip);
// Windows delivers it.
TEST(OvovConsoleBreak, GeneratedCtrlBreakStopsOutsideTheWindowAndInsideItOnlyWhenTheUserInsists)
{
    for (const Moment moment : {Moment::BeforeTheWindow, Moment::TwiceInsideTheWindow}) {
        ExpectStopsOrWarnsAsTheMomentWants({"CtrlBreakGenerated", CTRL_BREAK_EVENT, Way::Generated, moment, true});
        if (IsSkipped() || HasFatalFailure())
            return;
    }
}

}  // namespace
