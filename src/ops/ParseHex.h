#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// The value of a hexadecimal field: an optional "0x"/"0X", then 1 to 8 hexadecimal digits and
// nothing else. Anything else (empty, blanks, letters, a bare "0x", nine digits) is no value at
// all: a flash address must never turn into 0 or wrap.
std::optional<std::uint32_t> ParseHex(std::string_view text);
