/*
 * Reads and edits the installed image's name inside the raw record bytes, and derives a comparable
 * version number from such a name. Installed records and file names go through the same digit
 * positions, so their versions can be compared directly. The text checks work without a record, so
 * input can be judged before one is read.
 */
#include "ops/FirmwareIdRecord.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr std::size_t kFirstVersionDigit = 13;
constexpr std::size_t kVersionDigits = 3;
constexpr std::size_t kShownNameLength = 17;

}  // namespace

bool FirmwareIdRecord::HasProductPrefix() const
{
    return std::equal(kProductPrefix.begin(), kProductPrefix.end(), bytes.begin() + kNameOffset,
                      [](char expected, std::uint8_t byte) { return static_cast<std::uint8_t>(expected) == byte; });
}

std::uint32_t FirmwareIdRecord::Version() const
{
    const char* name = reinterpret_cast<const char*>(bytes.data() + kNameOffset);
    // The view has a fixed 16 characters and does not stop at a zero byte.
    return VersionNumber(std::string_view(name, kFirstVersionDigit + kVersionDigits));
}

bool FirmwareIdRecord::SetName(std::string_view name)
{
    if (name.size() > kMaxNameLength)
        return false;
    std::memcpy(bytes.data() + kNameOffset, name.data(), name.size());
    // The longest name, 239 characters, puts this zero at index 255, the record's last byte.
    bytes[kNameOffset + name.size()] = 0;
    return true;
}

std::string IdTextRefusal(std::string_view text)
{
    if (text.size() <= FirmwareIdRecord::kMaxNameLength)
        return {};
    return "The identity text is " + std::to_string(text.size()) +
           " characters long; the identity record holds at most " + std::to_string(FirmwareIdRecord::kMaxNameLength) +
           ": give a shorter one.";
}

std::uint32_t VersionNumber(std::string_view text)
{
    std::int32_t version = 0;
    for (std::size_t i = 0; i < kVersionDigits; ++i) {
        const std::size_t position = kFirstVersionDigit + i;
        const auto digit =
            static_cast<std::int32_t>(position < text.size() ? static_cast<signed char>(text[position]) : '0');
        // Signed arithmetic lets non-digits go negative: three zero bytes give -48, -528, -5328,
        // which becomes 4294961968 unsigned and ranks above any real version.
        version = version * 10 + (digit - '0');
    }
    return static_cast<std::uint32_t>(version);
}

bool FollowsImageNamingRule(std::string_view fileName)
{
    // Ties the prefix's length to the digit position, so changing one alone does not compile.
    static_assert(kImageNamePrefix.size() == kFirstVersionDigit);
    if (!fileName.starts_with(kImageNamePrefix) || fileName.size() < kFirstVersionDigit + kVersionDigits)
        return false;
    const std::string_view digits = fileName.substr(kFirstVersionDigit, kVersionDigits);
    // "TX_Zarn_Can_V1010.bin" is checked on "101" only; what follows is free.
    return std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string FirmwareIdRecord::Name() const
{
    const auto begin = bytes.begin() + kNameOffset;
    return std::string(begin, std::find(begin, bytes.end(), std::uint8_t{0}));
}

std::string ShownName(std::span<const std::uint8_t> record)
{
    // Also keeps the subtraction below from wrapping around. A 20-byte record shows at most 4
    // characters.
    if (record.size() <= FirmwareIdRecord::kNameOffset)
        return {};
    const auto name = record.subspan(FirmwareIdRecord::kNameOffset)
                          .first(std::min(record.size() - FirmwareIdRecord::kNameOffset, kShownNameLength));
    const auto end = std::find(name.begin(), name.end(), std::uint8_t{0});
    return std::string(name.begin(), end);
}
