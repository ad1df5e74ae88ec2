#pragma once

#include "tests/kernel/emulator/CommandLog.h"
#include "tests/kernel/emulator/ScsiDisk.h"
#include "tests/kernel/emulator/UsbIpWire.h"

#include <optional>
#include <vector>

// The USB side of the emulated device, one plug (connection) long: a high-speed mass-storage
// device 0416:B190 with one interface (SCSI transparent command set, Bulk-Only Transport) on bulk
// endpoints 0x81 and 0x02. Answers the control requests of enumeration and the class requests,
// and runs the Bulk-Only state machine: command block, data stage, status, with stalls and a short
// data-in stage as a real device has them, and one IN request kept until there is something to
// send (the device would answer NAK meanwhile).
class BulkOnlyDevice {
public:
    enum class After {
        Continue,
        VendorCommandDone,  // a vendor command's status went out: the device may leave now
        Vanish,  // the device leaves in the middle of a command
        Broken,  // the connection failed
    };

    BulkOnlyDevice(int fd, ScsiDisk& disk, CommandLog& log, std::string serial);

    After Handle(const usbip::Request& request);

private:
    enum class Stage { CommandBlock, DataIn, DataOut, Status };

    void Control(const usbip::Request& request);
    bool StandardRequest(std::uint8_t type, std::uint8_t code, std::uint16_t value, std::uint16_t index,
                         std::vector<std::uint8_t>& reply);
    bool ClassRequest(std::uint8_t type, std::uint8_t code, std::vector<std::uint8_t>& reply);
    void BulkOut(const usbip::Request& request);
    void CommandBlock(const usbip::Request& request);
    // Answers an IN request now, or keeps it (false) until there is something to send.
    bool BulkIn(const usbip::Request& request);
    void AnswerKeptIn();
    void Execute();
    void EndDataIn(const char* how);
    void ResetTransport() { m_stage = Stage::CommandBlock; }
    void Reply(const usbip::Request& request, std::int32_t status, std::span<const std::uint8_t> data = {},
               std::uint32_t outActual = 0);

    int m_fd;
    ScsiDisk& m_disk;
    CommandLog& m_log;
    std::string m_serial;
    bool m_broken = false;
    bool m_vanish = false;
    bool m_vendorDone = false;

    Stage m_stage = Stage::CommandBlock;
    bool m_haltIn = false;
    bool m_haltOut = false;
    std::uint8_t m_configuration = 0;
    std::uint32_t m_tag = 0;
    ScsiCommand m_command;
    std::vector<std::uint8_t> m_buffer;
    std::uint32_t m_available = 0;  // data-in bytes the command produced
    std::uint32_t m_position = 0;  // bytes of the data stage moved so far
    ScsiAnswer m_answer;
    std::optional<usbip::Request> m_keptIn;
};
