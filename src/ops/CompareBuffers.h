#pragma once

#include "boot/TraceSink.h"

#include <cstddef>
#include <cstdint>
#include <span>

// Whether the first n bytes of a and b are equal (true for n <= 0). At the first difference it
// traces "Failed cont=<index>". Bytes that one of the buffers does not have count as different.
bool CompareBuffers(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b, std::ptrdiff_t n,
                    TraceSink& trace);
