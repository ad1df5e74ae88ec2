#pragma once

#include "ops/UpgradePlan.h"

#include <cstdint>
#include <span>
#include <vector>

// The flash as a checked plan says it must be after an upgrade that ended well, worked out apart
// from the code that carries the plan out: the identity record's block erased and the record
// written back with the new name (its other bytes as they were), the code image from offset 0 in
// blocks erased for it (its last page filled up with zero bytes), the data image at its start with everything else in
// its blocks kept, the serial number's four bytes, little-endian, at its offset, each in that order. Everything else as
// it was.
std::vector<std::uint8_t> PlannedFlash(std::vector<std::uint8_t> before, const UpgradePlan& plan,
                                       std::span<const std::uint8_t> code, std::span<const std::uint8_t> data);

// Whether [begin, end) lies inside one of the plan's ranges.
bool InsidePlan(const FlashPlan& plan, std::uint64_t begin, std::uint64_t end);
