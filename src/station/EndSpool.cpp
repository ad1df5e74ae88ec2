/*
 * Turns unit ends into log lines and finds the ones still waiting. An entry is logged under a key,
 * and a later stored line with the same key cancels it, so the log itself is the only state.
 * PendingSpool collects entries and stored keys in one pass, then subtracts one from the other.
 */
#include "station/EndSpool.h"

#include "station/UtcTime.h"

#include <chrono>
#include <cstdio>
#include <random>
#include <set>

#include <nlohmann/json.hpp>

// Unit 42 gives "unit-42" on each call. Without a row each call gives a different key, so the
// caller must keep the one it logged for the stored line to match.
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
    // The ordered type keeps the audit fields in their order, with "spool" after them.
    nlohmann::ordered_json line = nlohmann::ordered_json::parse(AuditLine(entry.record));
    line["spool"] = {{"line", entry.line}, {"batch", entry.batch}, {"station", entry.station},
                     {"unit", entry.unit}, {"key", entry.key},     {"secret", entry.secret}};
    // An indent of -1 keeps the entry on one line, as JSONL needs; invalid UTF-8 is replaced,
    // where the default handler would throw.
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

PendingEnds PendingSpool(const AuditLog& log, const std::string& lineId)
{
    PendingEnds pending;
    std::set<std::string> stored;
    log.FindNumberedLine([&](const nlohmann::json& line, std::size_t number) {
        const auto text = [](const nlohmann::json& object, const char* key) {
            const auto found = object.find(key);
            return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
        };
        const auto has = [](const nlohmann::json& object, const char* key,
                            bool (nlohmann::json::*is)() const noexcept) {
            const auto found = object.find(key);
            return found != object.end() && ((*found).*is)();
        };
        if (text(line, "event") == "spool-stored" && text(line, "line") == lineId) {
            stored.insert(text(line, "key"));
            return false;
        }
        const auto spool = line.find("spool");
        if (spool == line.end())
            return false;
        // Comes before the readability check, so another line's damaged entries are not reported
        // here; an entry without an identity goes on and counts as unreadable.
        if (spool->is_object() && has(*spool, "line", &nlohmann::json::is_string) && text(*spool, "line") != lineId)
            return false;  // another database's
        // These type checks let the at and get calls below run without throwing.
        const bool readable = spool->is_object() && has(*spool, "line", &nlohmann::json::is_string) &&
                              has(*spool, "batch", &nlohmann::json::is_string) &&
                              has(*spool, "station", &nlohmann::json::is_number_integer) &&
                              has(*spool, "unit", &nlohmann::json::is_number_integer) && !text(*spool, "key").empty() &&
                              has(line, "port", &nlohmann::json::is_string) &&
                              has(line, "start", &nlohmann::json::is_string) &&
                              has(line, "outcome", &nlohmann::json::is_string);
        if (!readable) {
            pending.unreadable.push_back(number);
            return false;
        }
        SpoolEntry entry;
        entry.line = lineId;
        entry.batch = text(*spool, "batch");
        entry.station = spool->at("station").get<std::int64_t>();
        entry.unit = spool->at("unit").get<std::int64_t>();
        entry.key = text(*spool, "key");
        entry.secret = text(*spool, "secret");
        entry.record = RecordOfAuditLine(line);
        pending.entries.push_back(std::move(entry));
        return false;
    });
    // Done after the pass because a stored line follows its entry: "unit-7" is collected first and
    // dropped here once its key is known.
    std::erase_if(pending.entries, [&stored](const SpoolEntry& entry) { return stored.count(entry.key) > 0; });
    return pending;
}
