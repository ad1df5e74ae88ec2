#pragma once

class TargetSession;

// Writes the serial number of edit 1006 at the flash offset of edit 1007, little-endian, by a
// read-modify-write of the whole 64 KiB block that holds it, and checks it by reading it back.
// True when written and verified; then m_bBusy stays set and the controls stay locked for the
// upgrade sequence to release. Every failure releases them itself.
bool BurnSerialNumber(TargetSession& session);
