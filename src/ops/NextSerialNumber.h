#pragma once

#include <cstdint>
#include <string>

// The serial number after `number`, in upper-case hexadecimal without prefix or leading zeros;
// empty after FFFFFFFF, which has no successor (an empty field refuses the next burn).
std::string NextSerialNumber(std::uint32_t number);
