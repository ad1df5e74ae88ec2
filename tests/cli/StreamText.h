#pragma once

#include <cstdio>
#include <string>

// Everything written to a temporary stream so far.
inline std::string StreamText(std::FILE* file)
{
    std::fflush(file);
    std::rewind(file);
    std::string text;
    char buffer[512];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, file))
        text.append(buffer, n);
    return text;
}
