#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

// The project's own made-up sample files: a code image and a flash loader that only the simulated
// transmitter understands. No real firmware.
inline constexpr const char* kSampleImageName = "TX_Zarn_Can_V1010.bin";
inline constexpr const char* kSampleLoaderName = "Zarn_TTL.zarn";
inline constexpr std::size_t kSampleImageSize = 181'000;  // three flash blocks, the last one partly
inline constexpr std::size_t kSampleLoaderSize = 9'000;  // two SRAM chunks and a short one

std::vector<std::uint8_t> MakeSampleImage(std::size_t size = kSampleImageSize, std::uint32_t seed = 1010);
std::vector<std::uint8_t> MakeSampleLoader(std::size_t size = kSampleLoaderSize);
// Whether SRAM starts with the sample loader's header.
bool IsSampleLoader(std::span<const std::uint8_t> sram);
// Writes both files into the folder; returns false when one cannot be written.
bool WriteSampleFiles(const std::filesystem::path& folder);
bool WriteBytes(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);
