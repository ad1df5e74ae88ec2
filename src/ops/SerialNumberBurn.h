#pragma once

#include <cstdint>

class TargetSession;

// Writes `number` at flash offset `offset` (as the checked plan gives them), little-endian, by a
// read-modify-write of the whole 64 KiB block that holds it, and checks it by reading it back.
// True when written and verified; then m_bBusy stays set and the controls stay locked for the
// upgrade sequence to release. Every failure releases them itself.
bool BurnSerialNumber(TargetSession& session, std::uint32_t number, std::uint32_t offset);
