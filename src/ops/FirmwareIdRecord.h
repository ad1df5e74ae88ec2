#pragma once

#include "boot/daverivur.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// The identity record in the SPI flash: 256 bytes at flash offset 0x40000 whose bytes 16 onward
// hold the installed image's name (product prefix, version digits at characters 13 to 15),
// ended by a zero byte. Bytes 0 to 15 and those after the terminator are kept as they were read.
struct FirmwareIdRecord {
    static constexpr std::uint32_t kAddress = kFlashStart + 0x40000;
    static constexpr std::size_t kLength = 256;
    static constexpr std::size_t kNameOffset = 16;
    // Bytes 16 to 254, so that the terminator stays inside the record.
    static constexpr std::size_t kMaxNameLength = kLength - kNameOffset - 1;
    static constexpr std::string_view kProductPrefix = "TX_Zarn";

    std::array<std::uint8_t, kLength> bytes{};

    // Whether bytes 16 to 22 are the product prefix.
    [[nodiscard]] bool HasProductPrefix() const;
    // The version of the installed image, from bytes 29 to 31.
    [[nodiscard]] std::uint32_t Version() const;
    // Puts the name from byte 16 on, with a zero byte after it. A name longer than kMaxNameLength
    // (IdTextRefusal) is refused before it gets here; should one arrive, nothing is changed and the
    // answer is false.
    bool SetName(std::string_view name);
    // The name from byte 16 up to its zero byte (or the record's end).
    [[nodiscard]] std::string Name() const;
};

// Why an identity text cannot go into the record as it is (it does not fit); empty when it can.
// A text is never cut: the record would name something nobody typed.
std::string IdTextRefusal(std::string_view text);

// Version number of an identity text: 100 × (c13 − '0') + 10 × (c14 − '0') + (c15 − '0'), the
// characters taken as signed bytes and not checked for being digits; the result is compared as an
// unsigned 32-bit number. A text too short to have a digit counts it as '0'.
std::uint32_t VersionNumber(std::string_view text);

// Whether an image's file name follows the naming rule the identity check relies on: "TX_Zarn_Can_V"
// and the version's digits where VersionNumber reads them ("TX_Zarn_Can_V1010.bin").
bool FollowsImageNamingRule(std::string_view fileName);
inline constexpr std::string_view kImageNamePrefix = "TX_Zarn_Can_V";

// The first bytes of the name (at most 17: what the version label shows), up to the first zero.
std::string ShownName(std::span<const std::uint8_t> record);
