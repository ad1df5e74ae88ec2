#pragma once

#include "TargetSession.h"

#include <cstdint>
#include <optional>
#include <string_view>

// Saves the first n bytes of the SPI flash (n in decimal in edit 1030) to the file paths.codePath.
// Reads of 4096 bytes from flash offset 0, each appended to a temporary file beside it as it
// arrives; only a dump whose every byte arrived and was written replaces the file. A failed dump
// leaves an existing file as it was and no partial file behind.

// Thread procedure of the dump: the Execute dispatcher runs it as a job on the device worker; returns 0.
int DumpThreadProc(TargetSession& session);

// The whole dump: marks the session busy, holds the device claim, sets the flash address and
// runs DumpFlashToFile. True when the whole dump was saved. Sets session.m_outcome.
bool DumpSpiFlash(TargetSession& session);

// The transfer itself, once the address is set: true when every byte was read and saved.
bool DumpFlashToFile(TargetSession& session, const FilePaths& paths);

// The dump size of the text of edit 1030: leading blanks, an optional sign, then decimal digits up
// to the first other character. Empty (refused) for no digits, 0, a negative size and one beyond
// 2^31 - 1.
std::optional<std::int32_t> ParseDumpSize(std::string_view text);
