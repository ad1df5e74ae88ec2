#pragma once

#include <cstdint>

// Where things lie in the transmitter as its boot ROM addresses them. Operations, the simulated
// transmitter, the fuzz targets and the tests all take their figures from here.

// Address 0 is the start of the chip's SRAM; the SPI flash begins at this address, so that flash
// offset n is address kFlashBase + n.
inline constexpr std::uint32_t kFlashBase = 0x40000000;
// The flash is erased in blocks of this size.
inline constexpr std::uint32_t kFlashBlockSize = 0x10000;
// The identity record: 256 bytes at this flash offset, at the start of its block.
inline constexpr std::uint32_t kIdentityRecordOffset = 0x40000;
inline constexpr std::uint32_t kIdentityRecordLength = 256;
// The chip's SRAM, where the flash loader and SRAM images run from: 64 KiB from address 0 (the
// boot ROM reads back and compares at most one 64 KiB buffer of it). Nothing larger can be loaded.
inline constexpr std::uint32_t kSramSize = 0x10000;
// The transmitter's SPI flash: 2 MiB. The chip identity does not tell the size (every chip that
// answers gets the same name and no size text), so it is fixed here with the part the transmitter
// carries; the simulated transmitter has the same. Every range is checked against it.
inline constexpr std::uint32_t kFlashSize = 0x200000;
