#pragma once

#include <string>
#include <string_view>

// The serial number after `text` (read with ParseHex), in upper-case hexadecimal without prefix or
// leading zeros, wrapping from FFFFFFFF to 0.
std::string NextSerialNumber(std::string_view text);
