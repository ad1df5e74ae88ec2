#pragma once

#include <string>

// Whether the dump could create a missing file at `path`, without creating it: 0 when its folder
// exists and may be written, otherwise the errno an attempt to create it would meet.
[[nodiscard]] int CheckDumpTarget(const std::string& path);
