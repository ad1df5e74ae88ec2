/*
 * Skips leading blanks and a "0x" that a digit follows, insists on a digit next, and leaves the
 * value to ParseHex.
 */
#include "ScanHex.h"

#include "ParseHex.h"

#include <cctype>

std::optional<std::uint32_t> ScanHex(std::string_view text)
{
    // The cast is needed because isspace is undefined for a negative char.
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    const bool prefixed = text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const std::string_view digits = prefixed && text.size() > 2 && std::isxdigit(static_cast<unsigned char>(text[2]))
                                        ? text.substr(2)
                                        : text;
    if (digits.empty() || !std::isxdigit(static_cast<unsigned char>(digits.front())))
        return std::nullopt;
    return ParseHex(digits);
}
