#pragma once

#include <algorithm>
#include <cstdint>

// Progress positions as the operations compute them: part / whole × 100 in floating point,
// truncated toward zero, kept within the bar's 0 to 100. Nothing to do counts as done.
inline int ProgressPercent(std::int64_t part, std::int64_t whole)
{
    if (whole <= 0)
        return 100;
    const double percent = static_cast<double>(part) / static_cast<double>(whole) * 100.0;
    return static_cast<int>(std::clamp(percent, 0.0, 100.0));
}

// The same in single precision (the dump computes it so).
inline int ProgressPercentSingle(std::int64_t part, std::int64_t whole)
{
    if (whole <= 0)
        return 100;
    const float percent = static_cast<float>(part) / static_cast<float>(whole) * 100.0f;
    return static_cast<int>(std::clamp(percent, 0.0f, 100.0f));
}
