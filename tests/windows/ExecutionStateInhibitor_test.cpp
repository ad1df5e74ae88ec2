// Keeping Windows awake while the flash is written: what the system itself holds, asked of it.
#include "platform/windows/ExecutionStateInhibitor.h"
#include "tests/support/RecordingTraceSink.h"

#include <windows.h>

#include <gtest/gtest.h>

namespace {

// The execution state this thread holds, as the system answers: a call without ES_CONTINUOUS
// changes nothing the last continuous one set and returns what that was.
EXECUTION_STATE HeldExecutionState()
{
    return ::SetThreadExecutionState(0);
}

TEST(ExecutionStateInhibitor, KeepsTheSystemAwakeUntilReleased)
{
    RecordingTraceSink trace;
    ExecutionStateInhibitor inhibitor(trace);
    ASSERT_TRUE(inhibitor.Acquire()) << testing::PrintToString(trace.Lines());
    EXPECT_TRUE(inhibitor.IsHeld());
    EXPECT_EQ(HeldExecutionState(), ES_CONTINUOUS | ES_SYSTEM_REQUIRED) << "the system was asked to stay awake";
    EXPECT_TRUE(inhibitor.Acquire()) << "a second acquire changes nothing";
    EXPECT_EQ(HeldExecutionState(), ES_CONTINUOUS | ES_SYSTEM_REQUIRED);

    inhibitor.Release();
    EXPECT_FALSE(inhibitor.IsHeld());
    EXPECT_EQ(HeldExecutionState(), ES_CONTINUOUS) << "nothing is required of the system any more";
    inhibitor.Release();
    EXPECT_EQ(HeldExecutionState(), ES_CONTINUOUS);
    EXPECT_TRUE(trace.Lines().empty());
}

}  // namespace
