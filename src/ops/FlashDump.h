#pragma once

#include "ops/OperationInputs.h"
#include "ops/OperationResult.h"
#include "session/TargetSession.h"

#include <cstdint>
#include <optional>
#include <string_view>

// Saves the plan's first n bytes of the SPI flash to the plan's file.
// Reads of 4096 bytes from flash offset 0, each appended to a temporary file beside it as it
// arrives; only a dump whose every byte arrived and was written replaces the file. A failed dump
// leaves an existing file as it was and no partial file behind.

// The whole dump: marks the session busy, holds the device claim, sets the flash address and
// runs DumpFlashToFile. Its outcome is Done when the whole dump was saved. A size outside 1 byte
// to the flash's size is refused before anything is sent ("Please Check Read Data Size Value").
OperationResult DumpFlash(TargetSession& session, const DumpPlan& plan);

// The transfer itself, once the address is set: true when every byte was read and saved.
bool DumpFlashToFile(TargetSession& session, const DumpPlan& plan);

// The dump size of the dialog's size text: leading blanks, an optional sign, then decimal digits up
// to the first other character. Empty (refused) for no digits, 0, a negative size and one beyond
// 2^31 - 1.
std::optional<std::int32_t> ParseDumpSize(std::string_view text);
