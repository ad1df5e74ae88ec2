#pragma once

#include "session/TargetSession.h"

// Asks the connected boot ROM for its company and chip identifiers, traces them, keeps them in the
// session and shows the chip (OperationFact::Chip). Nothing happens without a device handle.
void ReadChipIdentity(TargetSession& session);

inline constexpr const char* kChipName = "Quor";
