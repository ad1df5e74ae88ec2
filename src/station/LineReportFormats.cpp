/*
 * A finished LineReport is turned into text, either one JSON object or a CSV table, without
 * touching the database. Each format has one helper for the figures, used for batches and stations
 * alike, so both kinds of row have the same fields. Neither output carries report.error, so a
 * caller has to check it first: a failed reading can look like a line without batches.
 */
#include "station/LineReportFormats.h"

#include "session/Format.h"

#include <nlohmann/json.hpp>

namespace {

using Json = nlohmann::ordered_json;

// An unset serial becomes JSON null, so the key is present in each object.
Json Nullable(const std::optional<std::string>& text)
{
    return text ? Json(*text) : Json();
}

// ordered_json keeps insertion order, so the order of these lines is the order in the output.
void AddFigures(Json& object, const LineFigures& f)
{
    object["done"] = f.done;
    object["failed"] = f.failed;
    object["interrupted"] = f.interrupted;
    object["in_flight"] = f.inFlight;
    object["serial_first"] = Nullable(f.serialFirst);
    object["serial_last"] = Nullable(f.serialLast);
    object["taken_not_burnt"] = f.takenNotBurnt;
    object["units_per_hour"] = f.unitsPerHour;
    object["duplicates"] = f.duplicates;
}

// Quotes are doubled inside a quoted field: a"b,c becomes "a""b,c".
std::string CsvField(const std::string& text)
{
    if (text.find_first_of(",\"\n\r") == std::string::npos)
        return text;
    std::string quoted = "\"";
    for (const char c : text)
        quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
}

// The order has to match the last nine names of the header in LineReportCsv. The rate is rounded
// to one decimal, 15.26 to 15.3, where the JSON keeps the full value.
std::string CsvFigures(const LineFigures& f)
{
    return Format("%d,%d,%d,%d,%s,%s,%d,%.1f,%d", f.done, f.failed, f.interrupted, f.inFlight,
                  f.serialFirst.value_or("").c_str(), f.serialLast.value_or("").c_str(), f.takenNotBurnt,
                  f.unitsPerHour, f.duplicates);
}

}  // namespace

std::string LineReportJson(const LineReport& report)
{
    Json batches = Json::array();
    for (const BatchFigures& batch : report.batches) {
        Json object;
        object["batch"] = batch.name;
        object["image"] = batch.image;
        object["serial_offset"] = batch.serialOffset;
        AddFigures(object, batch.figures);
        Json stations = Json::array();
        for (const StationFigures& station : batch.stations) {
            Json item;
            item["station"] = station.id;
            item["host"] = station.host;
            item["pid"] = station.pid;
            item["started"] = station.started;
            item["last_seen"] = station.lastSeen;
            item["ended"] = station.ended;
            AddFigures(item, station.figures);
            stations.push_back(std::move(item));
        }
        object["stations"] = std::move(stations);
        batches.push_back(std::move(object));
    }
    // Invalid UTF-8 is replaced, where the default handler would throw.
    return Json{{"batches", std::move(batches)}}.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
}

std::string LineReportCsv(const LineReport& report)
{
    std::string text = "batch,station,host,pid,done,failed,interrupted,in_flight,serial_first,serial_last,"
                       "taken_not_burnt,units_per_hour,duplicates\n";
    for (const BatchFigures& batch : report.batches) {
        // "all" stands in the station column, and the empty host and pid keep the figures under
        // their names.
        text += CsvField(batch.name) + ",all,,," + CsvFigures(batch.figures) + "\n";
        for (const StationFigures& station : batch.stations)
            text += CsvField(batch.name) + "," + std::to_string(station.id) + "," + CsvField(station.host) + "," +
                    std::to_string(station.pid) + "," + CsvFigures(station.figures) + "\n";
    }
    return text;
}
