#pragma once

#include "session/Outcome.h"
#include "station/UnitInFlight.h"

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>
#include <vector>

// What the audit log says of one unit: one JSON object on one line.
struct UnitRecord {
    std::string port;  // the USB device path up to the port
    std::string usbSerial;
    std::string start;  // ISO 8601, UTC
    std::string end;  // empty: not known (the station ended before the unit)
    std::string companyId;  // as the chip answered, hexadecimal; empty when unknown
    std::string chipId;
    std::string installedBefore;  // the installed firmware's name before the upgrade
    std::string installedAfter;
    std::string image;
    std::string sha256;  // empty when not known for sure
    std::optional<std::string> serial;  // the number the unit took, hexadecimal
    std::string serialOffset;
    bool serialBurnt = false;  // the serial number block read back holding the number (with a serial)
    std::string outcome;  // done, failed, bad-input, refused, no-target, no-permission, interrupted
    int exitCode = 1;  // as `ovov upgrade` would have ended
    std::optional<double> seconds;
    std::vector<std::string> warnings;
    std::vector<std::string> messages;  // what the unit showed: messages, warnings, questions and answers
};

// The name of an outcome in the log.
std::string OutcomeName(Outcome outcome);
inline constexpr const char* kInterruptedOutcome = "interrupted";
// A unit found holding the image and a number this station's log says it burnt: not programmed again.
inline constexpr const char* kAlreadyDoneOutcome = "already-done";

inline constexpr const char* kInterruptedUnitText =
    "The station ended before this unit did: its upgrade may not have finished.";

// The record of a unit that took a number and never ended: it may have been burnt, or not.
UnitRecord InterruptedRecord(const UnitInFlight& unit, int exitCode);

// The audit log's line for a serial counter moved back on purpose: from the number recorded to
// the one given, in the state file at `statePath`.
std::string SerialRewindLine(const std::string& from, const std::string& to, const std::string& statePath);

// The record as one line of JSON (without the line feed). Text that is no valid UTF-8 (a
// transmitter's record may hold anything) is written with replacement characters.
std::string AuditLine(const UnitRecord& record);
// The record that AuditLine wrote, back from its JSON object (fields missing stay empty).
UnitRecord RecordOfAuditLine(const nlohmann::json& line);
