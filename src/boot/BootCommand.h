#pragma once

#include <array>
#include <cstdint>

// One vendor SCSI command for the chip's boot ROM (or the flash loader that replaces it).
// The buffer belongs to the caller and is at least transferLength bytes long, also for commands
// whose reply nobody reads.
struct BootCommand {
    std::array<std::uint8_t, 10> cdb{};  // byte 0: vendor opcode 0x06, byte 1: sub-command
    bool dataIn = true;  // true: device -> buffer
    std::uint32_t transferLength = 0;
    std::uint32_t timeoutSeconds = 0;
    std::uint8_t* buffer = nullptr;
    // Set by the transport once a data-in command completed: the bytes of the data phase the
    // device did not send (the residual). Nothing past transferLength - residual arrived.
    std::uint32_t residual = 0;
    // Set by the transport once the request completed: the SCSI status the device answered with
    // (kScsiGood, or kScsiCheckCondition when it disowned the command and sent sense data).
    std::uint8_t scsiStatus = 0;
    // Set by transports that see them, for recordings only (no decision is taken on them): the
    // sense bytes the device sent with a CHECK CONDITION, and the host adapter's status.
    std::array<std::uint8_t, 24> sense{};
    std::uint8_t senseLength = 0;
    std::uint16_t hostStatus = 0;
};

inline constexpr std::uint8_t kScsiGood = 0x00;
inline constexpr std::uint8_t kScsiCheckCondition = 0x02;

inline constexpr std::uint8_t kBootOpcode = 0x06;
