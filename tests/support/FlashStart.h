#pragma once

#include "sim/SimulatedTransmitter.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// The first `length` bytes of the simulated transmitter's flash.
inline std::vector<std::uint8_t> FlashStart(SimulatedTransmitter& target, std::size_t length)
{
    const std::vector<std::uint8_t> flash = target.Flash();
    return {flash.begin(), flash.begin() + static_cast<std::ptrdiff_t>(length)};
}
