/*
 * Reads a unit count strictly: the whole text must be digits and the value above zero.
 */
#include "cli/StationOptions.h"

#include <charconv>

std::optional<std::size_t> UnitCount(const std::string& text)
{
    std::size_t units = 0;
    const auto [end, failed] = std::from_chars(text.data(), text.data() + text.size(), units);
    // For "3x" parsing stops before the x, short of the text's end, so the text is refused.
    if (failed != std::errc() || end != text.data() + text.size() || units == 0)
        return std::nullopt;
    return units;
}
