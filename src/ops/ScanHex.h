#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// A hexadecimal field read the way a "%x" scan reads it: leading blanks, an optional "0x", then
// digits up to the first other character, wrapping in 32 bits. Empty when there is no digit, so
// that the caller keeps its previous value.
std::optional<std::uint32_t> ScanHex(std::string_view text);
