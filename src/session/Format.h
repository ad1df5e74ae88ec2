#pragma once

#include <string>

// printf-style formatting into a string, for the trace lines whose formats are fixed.
[[gnu::format(printf, 1, 2)]] std::string Format(const char* format, ...);
