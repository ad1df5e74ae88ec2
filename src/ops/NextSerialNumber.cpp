/*
 * Adds one to a serial number and prints the sum as hexadecimal text: 0x1F gives "20".
 */
#include "ops/NextSerialNumber.h"

#include <cstdio>

std::string NextSerialNumber(std::uint32_t number)
{
    // Checked first, because the sum would wrap to 0.
    if (number == UINT32_MAX)
        return {};
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%X", static_cast<unsigned>(number + 1u));
    return buffer;
}
