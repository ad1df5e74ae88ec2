/*
 * Turns a whole text into a 32-bit value or rejects it, without skipping or ignoring a character.
 */
#include "ops/ParseHex.h"

namespace {

constexpr std::size_t kMaxDigits = 8;

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

}  // namespace

std::optional<std::uint32_t> ParseHex(std::string_view text)
{
    if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        text.remove_prefix(2);
    // Counted after the prefix is gone. Eight digits fill 32 bits exactly, so the loop below
    // cannot overflow.
    if (text.empty() || text.size() > kMaxDigits)
        return std::nullopt;
    std::uint32_t value = 0;
    for (const char c : text) {
        const int digit = HexDigit(c);
        if (digit < 0)
            return std::nullopt;
        // "1F" gives 1, then 1 * 16 + 15 = 31.
        value = value * 16u + static_cast<std::uint32_t>(digit);
    }
    return value;
}
