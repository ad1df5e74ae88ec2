#include "LineReportText.h"

#include "Format.h"
#include "TerminalText.h"

#include <nlohmann/json.hpp>

namespace {

using Json = nlohmann::ordered_json;

std::string Range(const LineFigures& f)
{
    return f.serialFirst ? *f.serialFirst + "-" + f.serialLast.value_or("?") : std::string("none");
}

std::string FiguresText(const LineFigures& f)
{
    return Format("done %d, failed %d, interrupted %d, in flight %d, serial numbers %s, taken but not burnt %d, "
                  "%.0f units/h, duplicates %d",
                  f.done, f.failed, f.interrupted, f.inFlight, Range(f).c_str(), f.takenNotBurnt, f.unitsPerHour,
                  f.duplicates);
}

Json Nullable(const std::optional<std::string>& text)
{
    return text ? Json(*text) : Json();
}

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

std::string CsvField(const std::string& text)
{
    if (text.find_first_of(",\"\n\r") == std::string::npos)
        return text;
    std::string quoted = "\"";
    for (const char c : text)
        quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
}

std::string CsvFigures(const LineFigures& f)
{
    return Format("%d,%d,%d,%d,%s,%s,%d,%.1f,%d", f.done, f.failed, f.interrupted, f.inFlight,
                  f.serialFirst.value_or("").c_str(), f.serialLast.value_or("").c_str(), f.takenNotBurnt,
                  f.unitsPerHour, f.duplicates);
}

}  // namespace

std::string LineReportText(const LineReport& report)
{
    if (report.batches.empty())
        return "No batch yet.\n";
    std::string text;
    for (const BatchFigures& batch : report.batches) {
        text += "batch " + TerminalText(batch.name) + ": " + TerminalText(batch.image) + ", serial numbers at offset " +
                TerminalText(batch.serialOffset) + "\n";
        text += "  all stations: " + FiguresText(batch.figures) + "\n";
        for (const StationFigures& station : batch.stations)
            text += Format("  station %lld on %s (process %d, %s to %s%s): ", static_cast<long long>(station.id),
                           TerminalText(station.host).c_str(), station.pid, station.started.c_str(),
                           station.lastSeen.c_str(), station.ended ? ", ended" : "") +
                    FiguresText(station.figures) + "\n";
    }
    return text;
}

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
    return Json{{"batches", std::move(batches)}}.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
}

std::string LineReportCsv(const LineReport& report)
{
    std::string text = "batch,station,host,pid,done,failed,interrupted,in_flight,serial_first,serial_last,"
                       "taken_not_burnt,units_per_hour,duplicates\n";
    for (const BatchFigures& batch : report.batches) {
        text += CsvField(batch.name) + ",all,,," + CsvFigures(batch.figures) + "\n";
        for (const StationFigures& station : batch.stations)
            text += CsvField(batch.name) + "," + std::to_string(station.id) + "," + CsvField(station.host) + "," +
                    std::to_string(station.pid) + "," + CsvFigures(station.figures) + "\n";
    }
    return text;
}
