#include "NextSerialNumber.h"

#include "ParseHex.h"

#include <cstdio>

std::string NextSerialNumber(std::string_view text)
{
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%X", static_cast<unsigned>(ParseHex(text) + 1u));
    return buffer;
}
