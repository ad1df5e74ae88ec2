#pragma once

#include <optional>
#include <string>

// The SHA-256 of a file's bytes as 64 lower-case hexadecimal digits; empty when it cannot be read
// to its end.
std::optional<std::string> FileSha256(const std::string& path);
