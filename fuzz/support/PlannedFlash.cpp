/*
 * Computes the flash contents a plan leads to by applying its parts to a byte vector. The order is
 * identity record, code, data, serial number, and where two parts overlap the later one wins. The
 * vector keeps its size throughout, as bytes beyond its end are dropped.
 */
#include "fuzz/support/PlannedFlash.h"

#include <algorithm>
#include <array>

namespace {

constexpr std::uint64_t kRecord = 0x40000;
constexpr std::size_t kRecordLength = 256;
constexpr std::size_t kNameAt = 16;
// 256 - 16 - 1 = 239 characters, which leaves room for the closing zero.
constexpr std::size_t kLongestName = kRecordLength - kNameAt - 1;
constexpr std::size_t kPage = 256;

class Flash {
public:
    explicit Flash(std::vector<std::uint8_t> bytes) : m_bytes(std::move(bytes)) {}

    // Offsets past the flash's end are not there: nothing is kept of them.
    void Fill(std::uint64_t begin, std::uint64_t end, std::uint8_t value)
    {
        for (std::uint64_t at = begin; at < end && at < m_bytes.size(); ++at)
            m_bytes[at] = value;
    }
    void Put(std::uint64_t at, std::span<const std::uint8_t> bytes)
    {
        for (std::size_t i = 0; i < bytes.size() && at + i < m_bytes.size(); ++i)
            m_bytes[at + i] = bytes[i];
    }
    // Bytes of the record that lie past the flash's end read as zero.
    [[nodiscard]] std::array<std::uint8_t, kRecordLength> Record() const
    {
        std::array<std::uint8_t, kRecordLength> record{};
        for (std::size_t i = 0; i < kRecordLength && kRecord + i < m_bytes.size(); ++i)
            record[i] = m_bytes[kRecord + i];
        return record;
    }
    std::vector<std::uint8_t> Take() { return std::move(m_bytes); }

private:
    std::vector<std::uint8_t> m_bytes;
};

}  // namespace

std::vector<std::uint8_t> PlannedFlash(std::vector<std::uint8_t> before, const UpgradePlan& plan,
                                       std::span<const std::uint8_t> code, std::span<const std::uint8_t> data)
{
    Flash flash(std::move(before));
    if (plan.flash.rewritesIdentity) {
        // Read before the block is filled with 0xFF, or the record's other bytes would be lost.
        std::array<std::uint8_t, kRecordLength> record = flash.Record();
        const std::size_t length = std::min(plan.idText.size(), kLongestName);
        std::copy_n(plan.idText.begin(), length, record.begin() + kNameAt);
        record[kNameAt + length] = 0;
        flash.Fill(kRecord, kRecord + 0x10000, 0xFF);
        flash.Put(kRecord, record);
    }
    if (plan.programCode) {
        if (const auto range = plan.flash.RangeOf(FlashPart::CodeImage))
            flash.Fill(range->begin, range->end, 0xFF);
        // For 1000 bytes of code, bytes 1000 to 1023 become zero next; a length that is a multiple
        // of 256 adds none.
        flash.Put(0, code);
        // The last write is raised to a whole page with zero bytes.
        flash.Fill(code.size(), (code.size() + kPage - 1) / kPage * kPage, 0x00);
    }
    if (plan.data)
        flash.Put(plan.data->start, data);
    if (plan.serial) {
        // Number 0x12345678 is stored as 78 56 34 12.
        const std::uint32_t number = plan.serial->number;
        const std::array<std::uint8_t, 4> bytes{
            static_cast<std::uint8_t>(number), static_cast<std::uint8_t>(number >> 8),
            static_cast<std::uint8_t>(number >> 16), static_cast<std::uint8_t>(number >> 24)};
        flash.Put(plan.serial->offset, bytes);
    }
    return flash.Take();
}

// One range must hold the whole span; a span running across two adjoining ranges is not inside.
bool InsidePlan(const FlashPlan& plan, std::uint64_t begin, std::uint64_t end)
{
    return std::any_of(plan.ranges.begin(), plan.ranges.end(),
                       [&](const PlannedRange& range) { return range.begin <= begin && end <= range.end; });
}
