#pragma once

#include "boot/FlashGeometry.h"
#include "ops/RefusalKind.h"
#include "session/Outcome.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>


// The parts of the flash an upgrade sequence changes, in the order it changes them.
enum class FlashPart { IdentityRecord, CodeImage, DataImage, SerialNumber };

// "the identity record", "the code image", ...: how the ending texts name a part.
const char* FlashPartName(FlashPart part);

// Flash offsets [begin, end) that one part erases and writes (whole 64 KiB blocks).
struct PlannedRange {
    FlashPart part;
    std::uint64_t begin = 0;
    std::uint64_t end = 0;
};

// What an upgrade sequence is asked to do, as the controls and the files say it.
struct UpgradeInputs {
    bool checkId = true;  // the firmware-ID step checks before it rewrites
    struct Image {
        int openError = 0;  // errno of a file that cannot be opened
        std::int64_t length = 0;
    };
    std::optional<Image> code;
    std::optional<Image> data;
    std::uint32_t dataStart = 0;
    struct Serial {
        std::uint32_t offset = 0;
    };
    std::optional<Serial> serial;
};

// Every range the sequence will erase or write, computed before anything changes the flash, or
// the reason why it must not start.
struct FlashPlan {
    // The firmware-ID step rewrites the identity record. It does not when the ID check is off and
    // the code image covers the record's block: the image then brings the record itself.
    bool rewritesIdentity = true;
    std::vector<PlannedRange> ranges;
    std::string refusal;  // empty when the sequence may run
    RefusalKind refusalKind = RefusalKind::OutOfBounds;
    Outcome refusalOutcome = Outcome::Refused;

    [[nodiscard]] bool Refused() const { return !refusal.empty(); }
    [[nodiscard]] std::optional<PlannedRange> RangeOf(FlashPart part) const;
};

FlashPlan MakeFlashPlan(const UpgradeInputs& inputs);

// The checks a step repeats on the values it reads itself; each gives the refusal text, or empty.
// A data image from `start`: the start and its last block inside the flash (kFlashSize).
std::string DataRangeRefusal(std::uint32_t start, std::int64_t length);
// A serial number at `offset`: its four bytes inside one block, that block inside the flash, clear
// of the identity record.
std::string SerialOffsetRefusal(std::uint32_t offset);
