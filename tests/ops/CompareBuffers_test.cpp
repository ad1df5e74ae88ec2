/*
 * Checks CompareBuffers by its result and by the trace text it leaves, which stays empty when the
 * buffers match.
 */
#include "ops/CompareBuffers.h"
#include "tests/support/RecordingTraceSink.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(CompareBuffersTest, ReportsTheFirstDifferenceOnly)
{
    RecordingTraceSink trace;
    std::vector<std::uint8_t> a(64, 0x11);
    std::vector<std::uint8_t> b = a;
    // Two differences, at 17 and 40: only the lower index may appear in the trace.
    b[17] = 0x12;
    b[40] = 0x13;
    EXPECT_FALSE(CompareBuffers(a, b, 64, trace));
    EXPECT_EQ(trace.All(), "Failed cont=17\n");
}

TEST(CompareBuffersTest, LooksOnlyAtTheFirstNBytes)
{
    RecordingTraceSink trace;
    const std::vector<std::uint8_t> a{1, 2, 3, 4};
    const std::vector<std::uint8_t> b{1, 2, 3, 9};
    EXPECT_TRUE(CompareBuffers(a, b, 3, trace));
    // A zero or negative length leaves nothing to compare, which counts as equal.
    EXPECT_TRUE(CompareBuffers(a, b, 0, trace));
    EXPECT_TRUE(CompareBuffers(a, b, -5, trace));
    EXPECT_TRUE(trace.All().empty());
}

TEST(CompareBuffersTest, ABufferShorterThanNDiffersWhereItEnds)
{
    RecordingTraceSink trace;
    const std::vector<std::uint8_t> a{1, 2, 3, 4};
    // Both bytes present match, so index 2, the first one missing, is reported.
    const std::vector<std::uint8_t> b{1, 2};
    EXPECT_FALSE(CompareBuffers(a, b, 4, trace));
    EXPECT_EQ(trace.All(), "Failed cont=2\n");
}

}  // namespace
