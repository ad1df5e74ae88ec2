#include "EndSpool.h"

#include "UtcTime.h"

#include <chrono>
#include <cstdio>
#include <random>
#include <set>

#include <nlohmann/json.hpp>

std::string EndKey(std::int64_t unit)
{
    if (unit > 0)
        return "unit-" + std::to_string(unit);
    std::random_device random;
    char text[40];
    std::snprintf(text, sizeof text, "end-%08x%08x%08x%08x", random(), random(), random(), random());
    return text;
}

std::string SpoolLine(const SpoolEntry& entry)
{
    nlohmann::ordered_json line = nlohmann::ordered_json::parse(AuditLine(entry.record));
    line["spool"] = {{"line", entry.line},
                     {"batch", entry.batch},
                     {"station", entry.station},
                     {"unit", entry.unit},
                     {"key", entry.key}};
    return line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::string SpoolStoredLine(const SpoolEntry& entry)
{
    nlohmann::ordered_json line;
    line["event"] = "spool-stored";
    line["time"] = UtcTimeText(std::chrono::system_clock::now());
    line["line"] = entry.line;
    line["key"] = entry.key;
    return line.dump();
}

std::vector<SpoolEntry> PendingSpool(const AuditLog& log, const std::string& lineId)
{
    std::vector<SpoolEntry> spooled;
    std::set<std::string> stored;
    log.FindLine([&](const nlohmann::json& line) {
        const auto text = [](const nlohmann::json& object, const char* key) {
            const auto found = object.find(key);
            return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
        };
        if (text(line, "event") == "spool-stored" && text(line, "line") == lineId) {
            stored.insert(text(line, "key"));
            return false;
        }
        const auto spool = line.find("spool");
        if (spool == line.end() || !spool->is_object() || text(*spool, "line") != lineId)
            return false;
        SpoolEntry entry;
        entry.line = lineId;
        entry.batch = text(*spool, "batch");
        entry.station = spool->value("station", std::int64_t{0});
        entry.unit = spool->value("unit", std::int64_t{0});
        entry.key = text(*spool, "key");
        entry.record = RecordOfAuditLine(line);
        if (!entry.key.empty())
            spooled.push_back(std::move(entry));
        return false;
    });
    std::erase_if(spooled, [&stored](const SpoolEntry& entry) { return stored.count(entry.key) > 0; });
    return spooled;
}
