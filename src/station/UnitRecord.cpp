#include "UnitRecord.h"

#include "UtcTime.h"

#include <chrono>

#include <nlohmann/json.hpp>

namespace {

nlohmann::ordered_json TextOrNull(const std::string& text)
{
    return text.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json(text);
}

}  // namespace

std::string OutcomeName(Outcome outcome)
{
    switch (outcome) {
    case Outcome::Done: return "done";
    case Outcome::BadInput: return "bad-input";
    case Outcome::Refused: return "refused";
    case Outcome::NoTarget: return "no-target";
    case Outcome::NoPermission: return "no-permission";
    case Outcome::Failed:
    case Outcome::None: break;
    }
    return "failed";
}

std::string AuditLine(const UnitRecord& record)
{
    nlohmann::ordered_json line;
    line["port"] = record.port;
    line["usb_serial"] = TextOrNull(record.usbSerial);
    line["start"] = record.start;
    line["end"] = TextOrNull(record.end);
    line["company_id"] = TextOrNull(record.companyId);
    line["chip_id"] = TextOrNull(record.chipId);
    line["installed_before"] = TextOrNull(record.installedBefore);
    line["installed_after"] = TextOrNull(record.installedAfter);
    line["image"] = record.image;
    line["sha256"] = TextOrNull(record.sha256);
    line["serial"] = record.serial ? nlohmann::ordered_json(*record.serial) : nlohmann::ordered_json();
    line["serial_offset"] = record.serial ? nlohmann::ordered_json(record.serialOffset) : nlohmann::ordered_json();
    line["outcome"] = record.outcome;
    line["exit"] = record.exitCode;
    line["seconds"] = record.seconds ? nlohmann::ordered_json(*record.seconds) : nlohmann::ordered_json();
    line["warnings"] = record.warnings;
    line["messages"] = record.messages;
    return line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::string SerialRewindLine(const std::string& from, const std::string& to, const std::string& statePath)
{
    nlohmann::ordered_json line;
    line["event"] = "serial-rewind";
    line["time"] = UtcTimeText(std::chrono::system_clock::now());
    line["from"] = from;
    line["to"] = to;
    line["state"] = statePath;
    return line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}
