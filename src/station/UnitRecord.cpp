/*
 * Converts a unit's record to one line of JSON and back, and builds the record of an interrupted
 * unit and the line for a counter moved back. AuditLine and RecordOfAuditLine share their key
 * names, so a field added to one needs its counterpart in the other. Most unknown texts are
 * written as null and come back empty. Reading passes over fields that are missing or of the wrong
 * type and leaves the record's defaults in place.
 */
#include "station/UnitRecord.h"

#include "station/UtcTime.h"

#include <chrono>

#include <nlohmann/json.hpp>

namespace {

std::string TextOf(const nlohmann::json& line, const char* key)
{
    // The type is checked first because get would throw on a null or a number; such a field counts
    // as empty instead.
    const auto found = line.find(key);
    return found != line.end() && found->is_string() ? found->get<std::string>() : std::string();
}

std::vector<std::string> TextsOf(const nlohmann::json& line, const char* key)
{
    std::vector<std::string> texts;
    const auto found = line.find(key);
    if (found != line.end() && found->is_array())
        for (const auto& item : *found)
            if (item.is_string())
                texts.push_back(item.get<std::string>());
    return texts;
}

nlohmann::ordered_json TextOrNull(const std::string& text)
{
    // A default-constructed JSON value is null, which keeps "not known" apart from a text in the
    // log.
    return text.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json(text);
}

}  // namespace

std::string OutcomeName(Outcome outcome)
{
    // None shares its name with Failed, so an operation that reported no outcome is never logged
    // as done.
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
    // The ordered variant writes the keys in the order they are set here; the plain one would sort
    // them by name.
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
    // The three serial fields depend on the number: without one all are null, so a false
    // serial_burnt is written only for a unit that has a number.
    line["serial"] = record.serial ? nlohmann::ordered_json(*record.serial) : nlohmann::ordered_json();
    line["serial_offset"] = record.serial ? nlohmann::ordered_json(record.serialOffset) : nlohmann::ordered_json();
    line["serial_burnt"] = record.serial ? nlohmann::ordered_json(record.serialBurnt) : nlohmann::ordered_json();
    line["outcome"] = record.outcome;
    line["exit"] = record.exitCode;
    line["seconds"] = record.seconds ? nlohmann::ordered_json(*record.seconds) : nlohmann::ordered_json();
    line["warnings"] = record.warnings;
    line["messages"] = record.messages;
    // An indent of -1 keeps the object on one line, and line breaks inside texts are escaped. The
    // default error handler would throw on invalid UTF-8, and the line would be lost.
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

UnitRecord InterruptedRecord(const UnitInFlight& unit, int exitCode)
{
    // Fields not set below keep their defaults: no end, no duration and serialBurnt false, which
    // here means unconfirmed, not known to be unburnt.
    UnitRecord record;
    record.port = unit.port;
    record.usbSerial = unit.usbSerial;
    record.start = unit.start;
    record.image = unit.image;
    record.sha256 = unit.sha256;
    record.serial = unit.serial;
    record.serialOffset = unit.offset;
    record.outcome = kInterruptedOutcome;
    record.exitCode = exitCode;
    record.messages = {kInterruptedUnitText};
    return record;
}

UnitRecord RecordOfAuditLine(const nlohmann::json& line)
{
    UnitRecord record;
    record.port = TextOf(line, "port");
    record.usbSerial = TextOf(line, "usb_serial");
    record.start = TextOf(line, "start");
    record.end = TextOf(line, "end");
    record.companyId = TextOf(line, "company_id");
    record.chipId = TextOf(line, "chip_id");
    record.installedBefore = TextOf(line, "installed_before");
    record.installedAfter = TextOf(line, "installed_after");
    record.image = TextOf(line, "image");
    record.sha256 = TextOf(line, "sha256");
    // TextOf would turn null into an empty text, and the unit would seem to have a number. Left
    // unset, it is written as null again.
    if (const auto serial = line.find("serial"); serial != line.end() && serial->is_string())
        record.serial = serial->get<std::string>();
    record.serialOffset = TextOf(line, "serial_offset");
    if (const auto burnt = line.find("serial_burnt"); burnt != line.end() && burnt->is_boolean())
        record.serialBurnt = burnt->get<bool>();
    record.outcome = TextOf(line, "outcome");
    // Without a usable integer the default of 1 stays, so a damaged line does not read as exit 0.
    if (const auto exit = line.find("exit"); exit != line.end() && exit->is_number_integer())
        record.exitCode = exit->get<int>();
    // Whole numbers are accepted as well as fractions: 12 and 12.5 both give a duration.
    if (const auto seconds = line.find("seconds"); seconds != line.end() && seconds->is_number())
        record.seconds = seconds->get<double>();
    record.warnings = TextsOf(line, "warnings");
    record.messages = TextsOf(line, "messages");
    return record;
}
