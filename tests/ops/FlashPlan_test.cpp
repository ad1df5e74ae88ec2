/*
 * Checks the plan made before an upgrade touches the flash. From the inputs (code image, data
 * image, serial number, ID check) MakeFlashPlan gives either a list of block ranges or a refusal
 * with its reason, and no device is needed for it. A table holds one case per rule and its
 * boundary, and a separate test covers all parts together. Ranges are half-open and widened to
 * whole 64 KiB blocks, since that is the unit an erase works on.
 */
#include "ops/FlashPlan.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace {

using Part = FlashPart;

struct PlanCase {
    const char* name;
    UpgradeInputs inputs;
    // Fragments that must all occur in the refusal; the wording around them is free to change.
    std::vector<std::string> refusalMentions;  // empty: the plan may run
    Outcome outcome = Outcome::Refused;
    std::vector<PlannedRange> ranges = {};
};

// The first member of Image is an errno value, 0 for a file that could be read; the second is the
// length in bytes. Only an image without an error has a length worth judging.
UpgradeInputs Code(std::int64_t length, bool checkId = true)
{
    UpgradeInputs inputs;
    inputs.checkId = checkId;
    inputs.code = UpgradeInputs::Image{0, length};
    return inputs;
}

UpgradeInputs Data(std::uint32_t start, std::int64_t length)
{
    UpgradeInputs inputs;
    inputs.data = UpgradeInputs::Image{0, length};
    inputs.dataStart = start;
    return inputs;
}

UpgradeInputs Serial(std::uint32_t offset)
{
    UpgradeInputs inputs;
    inputs.serial = UpgradeInputs::Serial{offset};
    return inputs;
}

UpgradeInputs Unreadable()
{
    UpgradeInputs inputs;
    // The refusal is expected to carry the system's text for this error number.
    inputs.code = UpgradeInputs::Image{ENOENT, 0};
    return inputs;
}

// The record fills 256 bytes, but rewriting it erases its block, so the planned range is the full
// 64 KiB.
constexpr PlannedRange kRecord{Part::IdentityRecord, 0x40000, 0x50000};

class FlashPlanTable : public testing::TestWithParam<PlanCase> {};

TEST_P(FlashPlanTable, RefusesWhatWouldLeaveTheFlashOrDestroyTheRecord)
{
    const PlanCase& c = GetParam();
    const FlashPlan plan = MakeFlashPlan(c.inputs);
    EXPECT_EQ(plan.Refused(), !c.refusalMentions.empty()) << plan.refusal;
    for (const std::string& mention : c.refusalMentions)
        EXPECT_NE(plan.refusal.find(mention), std::string::npos) << plan.refusal << "\nlacks: " << mention;
    if (plan.Refused()) {
        EXPECT_EQ(plan.refusalOutcome, c.outcome);
        // A refused plan holds no ranges, so a caller cannot start on a part of it by mistake.
        EXPECT_TRUE(plan.ranges.empty());
        return;
    }
    // An assertion and not an expectation: with fewer ranges than expected, the loop below would
    // index past the end.
    ASSERT_EQ(plan.ranges.size(), c.ranges.size());
    for (std::size_t i = 0; i < c.ranges.size(); ++i) {
        EXPECT_EQ(plan.ranges[i].part, c.ranges[i].part) << i;
        EXPECT_EQ(plan.ranges[i].begin, c.ranges[i].begin) << i;
        EXPECT_EQ(plan.ranges[i].end, c.ranges[i].end) << i;
    }
}

// Most cases sit on a boundary. Code of 0x40000 bytes ends where the record begins and does not
// overlap it, while 300000 bytes (0x493E0) do and would end at 0x50000. Data at 0x1F0100 with
// 0xFF00 bytes ends exactly at 0x200000; one byte more rounds up to 0x210000. A serial number
// takes four bytes, so at 0x1FFFD its last byte falls on 0x20000, in the next block. Offset
// 0xC0000010 added to the flash base 0x40000000 would wrap to 0x10 in 32 bits, so the offset
// itself must be checked.
INSTANTIATE_TEST_SUITE_P(
    Upgrade, FlashPlanTable,
    testing::Values(
        PlanCase{"CodeBelowTheRecord", Code(0x40000), {}, {}, {kRecord, {Part::CodeImage, 0, 0x40000}}},
        PlanCase{"CodeOverTheRecordWhileTheIdStepWritesIt",
                 Code(300000),
                 {"300000 bytes", "0x40000", "identity record", "firmware-ID step"}},
        PlanCase{"CodeOverTheRecordWithoutTheIdCheckGoesAlone",
                 Code(300000, false),
                 {},
                 {},
                 {{Part::CodeImage, 0, 0x50000}}},
        PlanCase{"CodeImageThatCannotBeRead", Unreadable(), {"No such file or directory"}, Outcome::BadInput},
        PlanCase{"EmptyCodeImage", Code(0), {"Please Check your file!"}, Outcome::BadInput},
        // Without the code the identity record is not rewritten: only the data image is planned.
        PlanCase{"DataUpToTheFlashsEnd", Data(0x1F0100, 0xFF00), {}, {}, {{Part::DataImage, 0x1F0000, 0x200000}}},
        PlanCase{"DataPastTheFlashsEnd", Data(0x1F0100, 0xFF01), {"0x1F0100", "0x210000", "0x200000 (2 MiB)"}},
        PlanCase{"DataStartOutsideTheFlash", Data(0x200000, 16), {"Start Address must be below 0x200000"}},
        PlanCase{"DataOverTheRecordWithoutTheCode", Data(0x40000, 16), {"overlaps the identity record"}},
        PlanCase{
            "SerialInTheLastBlockOfTheFlash", Serial(0x1FFFF0), {}, {}, {{Part::SerialNumber, 0x1F0000, 0x200000}}},
        PlanCase{"SerialOffsetThatWrapsIntoSram", Serial(0xC0000010), {"0xC0000010", "0x200000 (2 MiB)"}},
        PlanCase{"SerialOffsetOutsideTheFlash", Serial(0x200000), {"0x200000 is outside the flash"}},
        PlanCase{"SerialAcrossItsBlocksEnd", Serial(0x1FFFD), {"cross the end of its 64 KiB flash block"}},
        // Four bytes in the record would make it unreadable for every later check.
        PlanCase{"SerialInsideTheIdentityRecord", Serial(0x40010), {"0x40010", "would overwrite the identity record"}},
        PlanCase{
            "SerialRightAfterTheIdentityRecord", Serial(0x40100), {}, {}, {{Part::SerialNumber, 0x40000, 0x50000}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FlashPlan, EveryPartInTheOrderTheSequenceWritesIt)
{
    // 100000 bytes are 0x186A0, which rounds up to the end 0x20000 checked below, clear of the
    // record's block.
    UpgradeInputs inputs = Code(100000);
    inputs.data = UpgradeInputs::Image{0, 5000};
    // The data runs from 0x100100 to 0x101488. Its start is rounded down to 0x100000 and its end
    // up to 0x110000.
    inputs.dataStart = 0x100100;
    inputs.serial = UpgradeInputs::Serial{0x1F0010};
    const FlashPlan plan = MakeFlashPlan(inputs);
    ASSERT_FALSE(plan.Refused()) << plan.refusal;
    EXPECT_TRUE(plan.rewritesIdentity);
    std::vector<Part> parts;
    for (const PlannedRange& range : plan.ranges)
        parts.push_back(range.part);
    // The order matters as well as the content: the identity record comes first, then code, data
    // and serial number.
    EXPECT_EQ(parts, (std::vector<Part>{Part::IdentityRecord, Part::CodeImage, Part::DataImage, Part::SerialNumber}));
    EXPECT_EQ(plan.RangeOf(Part::CodeImage)->end, 0x20000u);
    EXPECT_EQ(plan.RangeOf(Part::DataImage)->begin, 0x100000u);
    EXPECT_EQ(plan.RangeOf(Part::DataImage)->end, 0x110000u);
}

}  // namespace
