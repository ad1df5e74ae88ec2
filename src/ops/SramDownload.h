#pragma once

#include "ops/OperationInputs.h"
#include "ops/OperationResult.h"
#include "session/TargetSession.h"

#include <cstddef>
#include <cstdint>

// Loads a small program (at most 32 KiB), the plan's image, into the chip's SRAM in 4096-byte
// chunks, reads it back and compares it, then starts it with Execute; the target leaves boot mode
// and "Disconnected" shows. First asks whether the flash loader runs (a transmitter running it must
// be power-cycled afterwards: m_bNeedReboot). Marks the session busy, holds the device claim,
// reports to the user itself and sets session.m_outcome. An empty image is refused ("Please Check
// your file!!") before anything is written.
OperationResult DownloadToSram(TargetSession& session, const SramPlan& plan);

// The largest image SRAM takes.
inline constexpr std::int64_t kLargestSramImage = 32768;

// Length of one SRAM write for a chunk of n bytes (n <= 4096): the whole chunk, or a short one
// raised to the next multiple of 256 strictly above n (256 becomes 512). The bytes past n are
// whatever the chunk buffer held before.
std::size_t SramWriteLength(std::size_t n);
