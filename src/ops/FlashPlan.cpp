/*
 * Checks an upgrade's inputs against the flash layout before any of it is erased, and lists the
 * whole blocks each part will touch. MakeFlashPlan hands the inputs to a Planner, which takes
 * identity record, code, data and serial number in the order they are written and stops at the
 * first refusal. A refused plan has a text and no ranges. Bounds are judged on whole blocks, while
 * overlaps with a data image or serial number are judged on exact bytes. The two refusal functions
 * at the end hold no state, so a programming step can repeat them.
 */
#include "ops/FlashPlan.h"

#include "ops/RawFile.h"
#include "session/Format.h"

namespace {

// The last position in a block where four bytes still fit: 0xFFFC for a 64 KiB block.
constexpr std::uint32_t kLastSerialPosition = kFlashBlockSize - 4;
constexpr const char* kCheckFile = "Please Check your file!";
constexpr const char* kFlashEndText = "the flash ends at offset 0x200000 (2 MiB).";
static_assert(kFlashSize == 0x200000, "kFlashEndText names the flash's end");

// The division drops the remainder, so 0x1234A gives 0x10000.
std::uint64_t BlockStart(std::uint64_t offset)
{
    return offset / kFlashBlockSize * kFlashBlockSize;
}

// Rounds an exclusive end up: 0x10001 gives 0x20000, while 0x10000 is already a boundary and
// stays.
std::uint64_t BlockEnd(std::uint64_t offset)
{
    return (offset + kFlashBlockSize - 1) / kFlashBlockSize * kFlashBlockSize;
}

// Start 0x18000 with length 0x10000 ends at 0x28000 and so claims [0x10000, 0x30000). The sum is
// made in 64 bits so that it cannot wrap at 4 GiB; the length must not be negative.
PlannedRange DataRange(std::uint32_t start, std::int64_t length)
{
    const std::uint64_t first = BlockStart(start);
    return {FlashPart::DataImage, first,
            BlockEnd(static_cast<std::uint64_t>(start) + static_cast<std::uint64_t>(length))};
}

// Flash offsets [begin, end) of bytes a part writes.
struct ByteRange {
    std::uint64_t begin = 0;
    std::uint64_t end = 0;

    // Both ends are exclusive, so ranges that merely touch do not overlap.
    [[nodiscard]] bool Overlaps(const ByteRange& other) const { return begin < other.end && other.begin < end; }
};

std::string OverlapText(const ByteRange& data, FlashPart part, const ByteRange& other)
{
    // The text names last bytes, hence the - 1; both ranges must be non-empty.
    return Format("The data image (flash offsets 0x%llX to 0x%llX) overlaps %s (flash offsets 0x%llX to 0x%llX), "
                  "which the upgrade writes and verifies before it: choose a data start address outside it.",
                  static_cast<unsigned long long>(data.begin), static_cast<unsigned long long>(data.end - 1),
                  FlashPartName(part), static_cast<unsigned long long>(other.begin),
                  static_cast<unsigned long long>(other.end - 1));
}

// A serial offset whose four bytes lie inside one block of the flash: refused only for what it
// would overwrite.
bool SerialOffsetInFlash(std::uint32_t offset)
{
    return offset < kFlashSize && offset % kFlashBlockSize <= kLastSerialPosition;
}

std::string ImageRefusal(const UpgradeInputs::Image& image)
{
    // The open error goes first, so the user reads the real cause rather than a complaint about
    // the length.
    if (image.openError != 0)
        return OpenErrorText(image.openError);
    // Passing this guarantees a positive length, which the unsigned casts in PlanCode and PlanData
    // rely on.
    return image.length > 0 ? std::string() : kCheckFile;
}

// Good for one Run: the ranges are appended to m_plan, so a second call would list them twice.
class Planner {
public:
    explicit Planner(const UpgradeInputs& inputs) : m_inputs(inputs) {}

    FlashPlan Run()
    {
        // With the ID check on, a code upgrade always rewrites the record; with it off, only when
        // the image ends at or before the record's offset. An open error also counts as a rewrite,
        // but PlanCode then refuses the plan anyway.
        const auto& code = m_inputs.code;
        // Only an upgrade of the code rewrites the record: it names the code that runs.
        m_plan.rewritesIdentity = code && (m_inputs.checkId || code->openError != 0 ||
                                           static_cast<std::uint64_t>(code->length) <= kIdentityRecordOffset);
        if (m_plan.rewritesIdentity)
            m_plan.ranges.push_back(
                {FlashPart::IdentityRecord, kIdentityRecordOffset, kIdentityRecordOffset + kFlashBlockSize});
        // Code must be planned before data, because PlanData looks for the code range to decide
        // whether to test against it.
        if (code && !PlanCode(*code))
            return m_plan;
        if (m_inputs.data && !PlanData(*m_inputs.data))
            return m_plan;
        // The result is not needed: this is the last part, and a refusal is already stored in the
        // plan.
        if (m_inputs.serial)
            PlanSerial(*m_inputs.serial);
        return m_plan;
    }

private:
    // Returns false so that a caller can refuse and stop in one statement. The text must not be
    // empty, since Refused() tests nothing else.
    bool Refuse(RefusalKind kind, std::string text, Outcome outcome = Outcome::Refused)
    {
        m_plan.refusal = std::move(text);
        m_plan.refusalKind = kind;
        m_plan.refusalOutcome = outcome;
        m_plan.ranges.clear();
        return false;
    }

    bool PlanCode(const UpgradeInputs::Image& code)
    {
        if (std::string refusal = ImageRefusal(code); !refusal.empty())
            return Refuse(RefusalKind::UnusableFile, std::move(refusal), Outcome::BadInput);
        const std::uint64_t end = BlockEnd(static_cast<std::uint64_t>(code.length));
        // An image of exactly 0x200000 bytes fits; one byte more rounds up to 0x210000 and is
        // refused.
        if (end > kFlashSize)
            return Refuse(RefusalKind::OutOfBounds, Format("The code image of %lld bytes does not fit the flash: %s",
                                                           static_cast<long long>(code.length), kFlashEndText));
        // Compares the rounded end, because the erase takes the whole last block, not just the
        // image's bytes.
        if (m_plan.rewritesIdentity && end > kIdentityRecordOffset)
            return Refuse(RefusalKind::CodeCoversIdentityRecord,
                          Format("The code image is %lld bytes long, more than 0x%X: it would overwrite the "
                                 "identity record at flash offset 0x%X that the firmware-ID step writes just "
                                 "before it.",
                                 static_cast<long long>(code.length), static_cast<unsigned>(kIdentityRecordOffset),
                                 static_cast<unsigned>(kIdentityRecordOffset)));
        m_plan.ranges.push_back({FlashPart::CodeImage, 0, end});
        return true;
    }

    bool PlanData(const UpgradeInputs::Image& data)
    {
        if (std::string refusal = ImageRefusal(data); !refusal.empty())
            return Refuse(RefusalKind::UnusableFile, std::move(refusal), Outcome::BadInput);
        // Also keeps the start below the flash's end, so the byte range built next stays within
        // the flash.
        if (std::string refusal = DataRangeRefusal(m_inputs.dataStart, data.length); !refusal.empty())
            return Refuse(RefusalKind::OutOfBounds, std::move(refusal));
        // The data phase keeps what its blocks hold around the image, so only the image's own bytes
        // must stay clear of what the earlier steps wrote and verified.
        const ByteRange image{m_inputs.dataStart, m_inputs.dataStart + static_cast<std::uint64_t>(data.length)};
        // This range exists only once PlanCode has accepted the code, so m_inputs.code is set
        // here. Code of 0x18000 bytes and data starting at 0x18000 pass this test although they
        // share a block.
        if (m_plan.RangeOf(FlashPart::CodeImage)) {
            const ByteRange code{0, static_cast<std::uint64_t>(m_inputs.code->length)};
            if (image.Overlaps(code))
                return Refuse(RefusalKind::Overlap, OverlapText(image, FlashPart::CodeImage, code));
        }
        // The record names what runs; a data image never takes its place.
        const ByteRange record{kIdentityRecordOffset, kIdentityRecordOffset + kIdentityRecordLength};
        // Applies even when no code is given and the record is not rewritten.
        if (image.Overlaps(record))
            return Refuse(RefusalKind::Overlap, OverlapText(image, FlashPart::IdentityRecord, record));
        // The plan gets whole blocks again, so its ranges can share a block even though the images
        // do not overlap.
        m_plan.ranges.push_back(DataRange(m_inputs.dataStart, data.length));
        return true;
    }

    bool PlanSerial(const UpgradeInputs::Serial& serial)
    {
        // The refusal text does not tell which rule failed, so SerialOffsetInFlash repeats the
        // first two tests of SerialOffsetRefusal to pick the kind. Change both together.
        if (std::string refusal = SerialOffsetRefusal(serial.offset); !refusal.empty())
            return Refuse(SerialOffsetInFlash(serial.offset) ? RefusalKind::Overlap : RefusalKind::OutOfBounds,
                          std::move(refusal));
        const std::uint64_t block = BlockStart(serial.offset);
        m_plan.ranges.push_back({FlashPart::SerialNumber, block, block + kFlashBlockSize});
        return true;
    }

    // A reference, not a copy: the inputs must outlive the Planner.
    const UpgradeInputs& m_inputs;
    FlashPlan m_plan;
};

}  // namespace

const char* FlashPartName(FlashPart part)
{
    switch (part) {
    case FlashPart::IdentityRecord: return "the identity record";
    case FlashPart::CodeImage: return "the code image";
    case FlashPart::DataImage: return "the data image";
    case FlashPart::SerialNumber: return "the serial number";
    }
    // Reached only by a value outside the enumeration; callers can format the result without a
    // null test.
    return "";
}

// Each part is planned at most once, so the first match is the only one. Empty for a part that is
// not planned and for every part of a refused plan.
std::optional<PlannedRange> FlashPlan::RangeOf(FlashPart part) const
{
    for (const PlannedRange& range : ranges)
        if (range.part == part)
            return range;
    return std::nullopt;
}

FlashPlan MakeFlashPlan(const UpgradeInputs& inputs)
{
    return Planner(inputs).Run();
}

std::string DataRangeRefusal(std::uint32_t start, std::int64_t length)
{
    // Needed besides the end test: a start of 0x200000 with length 0 would round to an end of
    // 0x200000 and pass.
    if (start >= kFlashSize)
        return Format("Start Address must be below 0x%X (the end of the flash)", kFlashSize);
    const PlannedRange range = DataRange(start, length);
    // From 0x1F8000, a length of 0x8000 ends exactly at the flash's end and is accepted; 0x8001 is
    // not.
    if (range.end <= kFlashSize)
        return {};
    return Format("The data image of %lld bytes at flash offset 0x%X would need the flash up to offset 0x%llX: %s",
                  static_cast<long long>(length), start, static_cast<unsigned long long>(range.end), kFlashEndText);
}

std::string SerialOffsetRefusal(std::uint32_t offset)
{
    if (offset >= kFlashSize)
        return Format("The serial-number offset 0x%X is outside the flash: %s", offset, kFlashEndText);
    // Offset 0x1FFFC is accepted and 0x1FFFD refused; the offset need not be a multiple of four.
    // The bound tested before this also keeps offset + 4 below from overflowing.
    if (offset % kFlashBlockSize > kLastSerialPosition)
        return "The serial number does not fit at this offset: it would cross the end of its 64 KiB flash block.";
    // Four bytes inside the identity record would turn it into something no check can read.
    if (offset + 4 > kIdentityRecordOffset && offset < kIdentityRecordOffset + kIdentityRecordLength)
        return Format("The serial number at flash offset 0x%X would overwrite the identity record (flash offsets "
                      "0x%X to 0x%X): choose an offset outside it.",
                      offset, kIdentityRecordOffset, kIdentityRecordOffset + kIdentityRecordLength - 1);
    return {};
}
