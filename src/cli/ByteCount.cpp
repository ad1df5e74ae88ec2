/*
 * Converts a size text to bytes in steps that depend on their order: suffix off, then "0x" off,
 * then digits. "0x10K" gives 16 * 1024 = 16384.
 */
#include "cli/ByteCount.h"

#include <charconv>
#include <limits>

std::optional<std::int64_t> ParseByteCount(std::string_view text)
{
    std::int64_t unit = 1;
    if (!text.empty()) {
        const char suffix = text.back();
        if (suffix == 'K' || suffix == 'k')
            unit = 1024;
        else if (suffix == 'M' || suffix == 'm')
            unit = std::int64_t{1024} * 1024;
        if (unit != 1)
            text.remove_suffix(1);
    }
    int base = 10;
    if (text.starts_with("0x") || text.starts_with("0X")) {
        base = 16;
        text.remove_prefix(2);
    }
    // from_chars would take a leading minus sign.
    if (text.empty() || text.front() == '-')
        return std::nullopt;
    std::int64_t count = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), count, base);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    // Dividing the limit avoids overflow in the product below: 8796093022207M passes,
    // 8796093022208M would be 2^63.
    if (count > std::numeric_limits<std::int64_t>::max() / unit)
        return std::nullopt;
    return count * unit;
}
