#pragma once

#include <cstdint>
#include <string_view>

// The value of a hexadecimal text: an optional "0x"/"0X", then digits up to the first character
// that is none, in 32-bit arithmetic that wraps. An empty text, or one that starts with a
// non-digit (a blank too), gives 0.
std::uint32_t ParseHex(std::string_view text);
