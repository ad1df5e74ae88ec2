/*
 * Builds repeatable pseudo-random sample data, stamps a header on the loader variant and writes
 * both kinds to disk. The simulated transmitter later tests that header with IsSampleLoader to
 * decide whether the SRAM content can run.
 */
#include "sim/SampleFiles.h"

#include <algorithm>
#include <cstring>
#include <fstream>

namespace {

constexpr char kLoaderMagic[] = "ZARN-LDR";  // 8 bytes, no terminator in the file
constexpr std::size_t kMagicLength = sizeof kLoaderMagic - 1;

// Small deterministic generator: the same sample on every machine.
std::vector<std::uint8_t> PseudoRandomBytes(std::size_t size, std::uint32_t seed)
{
    std::vector<std::uint8_t> bytes(size);
    // The added 1 lets seed 0 start from state 1; a state of 0 would stay 0 through every shift
    // and xor.
    std::uint32_t state = seed * 2654435761u + 1;
    for (auto& byte : bytes) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        byte = static_cast<std::uint8_t>(state);
    }
    return bytes;
}

}  // namespace

std::vector<std::uint8_t> MakeSampleImage(std::size_t size, std::uint32_t seed)
{
    return PseudoRandomBytes(size, seed);
}

std::vector<std::uint8_t> MakeSampleLoader(std::size_t size)
{
    // Raising the size to the header's length keeps the copy below in bounds: a request for 3
    // bytes gives 8.
    std::vector<std::uint8_t> loader = PseudoRandomBytes(std::max(size, kMagicLength), 0x7A52);
    std::memcpy(loader.data(), kLoaderMagic, kMagicLength);
    return loader;
}

bool IsSampleLoader(std::span<const std::uint8_t> sram)
{
    return sram.size() >= kMagicLength && std::memcmp(sram.data(), kLoaderMagic, kMagicLength) == 0;
}

bool WriteBytes(const std::filesystem::path& path, std::span<const std::uint8_t> bytes)
{
    // A failed open marks the stream, the write then does nothing, and the final test reports both
    // kinds of failure.
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(file);
}

bool WriteSampleFiles(const std::filesystem::path& folder)
{
    return WriteBytes(folder / kSampleImageName, MakeSampleImage()) &&
           WriteBytes(folder / kSampleLoaderName, MakeSampleLoader());
}
