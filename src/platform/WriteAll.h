#pragma once

#include <cstdint>
#include <span>

// Writes every byte to the descriptor, going on after interruptions and partial writes. False
// (errno set) when not all of them could be written.
bool WriteAll(int fd, std::span<const std::uint8_t> bytes);
