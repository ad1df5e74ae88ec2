/*
 * Compares two buffers over a requested length and traces the index where they first part.
 */
#include "ops/CompareBuffers.h"

#include "session/Format.h"

#include <algorithm>

bool CompareBuffers(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b, std::ptrdiff_t n,
                    TraceSink& trace)
{
    if (n <= 0)
        return true;
    const auto count = static_cast<std::size_t>(n);
    const std::size_t present = std::min({count, a.size(), b.size()});
    const auto [differsA, differsB] = std::mismatch(a.begin(), a.begin() + present, b.begin());
    const std::size_t index = static_cast<std::size_t>(differsA - a.begin());
    // Equal buffers of 4 bytes with n = 6 stop at index 4, so the missing bytes fail here.
    if (index == count)
        return true;
    trace.Write(Format("Failed cont=%d\n", static_cast<int>(index)));
    return false;
}
