#pragma once

#include "tests/kernel/emulator/CommandLog.h"
#include "tests/kernel/emulator/ScsiCommand.h"

#include <string>

// The SCSI side of the emulated mass-storage device: a small write-protected disk of zeros that
// answers what the kernel's sd and sg drivers ask when it appears (INQUIRY, READ CAPACITY, MODE
// SENSE, READ, REQUEST SENSE, ...), and hands every vendor command to the vendor's handler.
// Every command goes to the log.
class ScsiDisk {
public:
    static constexpr std::uint8_t kVendorOpcode = 0x06;

    ScsiDisk(VendorCommands& vendor, CommandLog& log, std::string serial);

    ScsiAnswer Execute(const ScsiCommand& command);
    // A new plug starts without pending sense.
    void Reset() { m_sense = {}; }

private:
    ScsiAnswer ExecuteStandard(const ScsiCommand& command);
    // Copies a reply into the data stage: what fits in both the allocation and the transfer.
    static std::uint32_t Reply(const ScsiCommand& command, std::span<const std::uint8_t> bytes,
                               std::uint32_t allocation);
    std::uint32_t Inquiry(const ScsiCommand& command, bool& failed);
    std::uint32_t RequestSense(const ScsiCommand& command);
    static std::uint32_t ModeSense(const ScsiCommand& command, bool& failed);
    std::uint32_t ReadBlocks(const ScsiCommand& command, bool& failed);
    void LogCommand(const ScsiCommand& command, const ScsiAnswer& answer);

    VendorCommands& m_vendor;
    CommandLog& m_log;
    std::string m_serial;
    Sense m_sense;
};
