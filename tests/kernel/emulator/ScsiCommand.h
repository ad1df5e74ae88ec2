#pragma once

#include <array>
#include <cstdint>
#include <span>

// One SCSI command as a Bulk-Only Transport device executes it.
struct ScsiCommand {
    std::array<std::uint8_t, 16> cdb{};
    int cdbLength = 0;
    bool dataIn = false;  // the host's direction (with a data stage)
    std::uint32_t transferLength = 0;  // dCBWDataTransferLength
    // Data-in: zeroed, transferLength bytes to fill. Data-out: what the host sent.
    std::span<std::uint8_t> data;
};

enum CswStatus : std::uint8_t { kCswPassed = 0, kCswFailed = 1, kCswPhaseError = 2 };

// How it ended.
struct ScsiAnswer {
    std::uint8_t status = kCswPassed;
    // The bytes of the data stage that did not move (data-in: sent are transferLength - residue).
    std::uint32_t residue = 0;
    // The device leaves in the middle of the command: no data, no status.
    bool vanish = false;
};

// Sense data for the next REQUEST SENSE.
struct Sense {
    std::uint8_t key = 0;
    std::uint8_t asc = 0;
    std::uint8_t ascq = 0;
};

inline constexpr Sense kInvalidOpcode{0x05, 0x20, 0x00};
inline constexpr Sense kInvalidField{0x05, 0x24, 0x00};
inline constexpr Sense kOutOfRange{0x05, 0x21, 0x00};

// The vendor's commands (operation code 0x06) of the device.
class VendorCommands {
public:
    virtual ~VendorCommands() = default;
    // sense: what REQUEST SENSE reports when the answer is a failure.
    virtual ScsiAnswer Execute(const ScsiCommand& command, Sense& sense) = 0;
};
