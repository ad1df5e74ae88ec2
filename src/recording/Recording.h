#pragma once

#include <nlohmann/json.hpp>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// A session with transmitters as it happened: every command with its answer, every transmitter
// that came or went, in the order the program met them. docs/recording-format.md describes the
// file; this is its content in memory.

inline constexpr int kRecordingVersion = 1;
inline constexpr const char* kRecordingFormatName = "vedarer-ovov recording";
// Data sent up to this many bytes is kept whole, longer data only as its SHA-256 (and its length):
// the identity record, the serial number, loader chunks and SRAM programs are kept; a code image's
// 16 KiB chunks are the user's file, and the read-back replies hold the flash bytes anyway.
inline constexpr std::size_t kSentInFullUpTo = 4096;

// A transmitter as a scan of the devices showed it.
struct RecordedDevice {
    std::string port;  // the USB device's path (sysfs path; the device instance path on Windows)
    std::string instanceId;  // "USB\VID_0416&PID_B190\<serial>"
    std::string vendorId;  // "0416"
    std::string productId;  // "b190"
    std::string serial;
    std::string product;  // the USB product string
    std::vector<std::string> nodes;  // where commands go: "/dev/sg1", or a drive "E:"

    bool operator==(const RecordedDevice&) const = default;
};

struct RecordedCommand {
    std::size_t index = 0;  // from 0, in the order the commands were sent
    std::string node;
    std::array<std::uint8_t, 10> cdb{};
    bool dataIn = true;
    std::uint32_t length = 0;
    std::uint32_t timeoutSeconds = 0;
    std::vector<std::uint8_t> sent;  // data-out, when it is at most kSentInFullUpTo bytes
    std::string sentSha256;  // data-out: the SHA-256 of the `length` bytes sent
    bool completed = false;
    int error = 0;  // errno of a request that did not complete
    std::uint8_t status = 0;
    std::vector<std::uint8_t> sense;
    std::uint32_t residual = 0;
    std::uint16_t hostStatus = 0;
    std::vector<std::uint8_t> reply;  // data-in: the bytes that arrived (length - residual)
    std::int64_t milliseconds = 0;
};

struct RecordingEntry {
    enum class Kind { Command, Arrival, Removal, OpenFailed, End };
    Kind kind = Kind::Command;
    RecordedCommand command;  // Command
    RecordedDevice device;  // Arrival, Removal
    std::string node;  // OpenFailed
    int error = 0;  // OpenFailed: errno
    int exitStatus = 0;  // End
    std::string message;  // End: the last message the user was shown
    // Arrival, Removal, OpenFailed: where it happened among the program's scans of the devices: by
    // the n-th scan since the last command (0: before any, right after the command).
    std::size_t scan = 0;
};

struct RecordingHeader {
    int version = kRecordingVersion;
    std::string program;  // "ovov (Vedarer Ovov) 1.4"
    std::string started;  // UTC, ISO 8601
    // What was asked: {"program": "ovov", "arguments": [...]} and whatever the front end adds.
    nlohmann::json request = nlohmann::json::object();
};

struct Recording {
    RecordingHeader header;
    std::vector<RecordingEntry> entries;
    // The file ended inside a line or a compressed block (the program was killed while recording):
    // the entries are those before that point.
    bool truncated = false;
};
