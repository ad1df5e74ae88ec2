#pragma once

#include <cstdint>
#include <span>
#include <string>

// The SHA-256 of some bytes as 64 lower-case hexadecimal digits. Our own: the Windows build has no
// crypto library, and recordings only need it to tell data apart.
std::string Sha256Hex(std::span<const std::uint8_t> bytes);
