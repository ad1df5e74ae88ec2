#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// A number of bytes as ovov takes it (--size): decimal digits, or "0x" and hexadecimal digits,
// optionally followed by K (KiB, 1024 bytes) or M (MiB), either case; "64K" is 65536. Nothing else: no sign, no
// blanks, no other suffix. Empty when the text is none of these or the count needs more than 63 bits.
std::optional<std::int64_t> ParseByteCount(std::string_view text);
