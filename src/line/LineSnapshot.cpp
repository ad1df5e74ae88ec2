/*
 * Builds the page's JSON from a run of queries on one connection: the report first, then stations,
 * units in progress, latest ends, hourly counts and failure reasons. The queries on the line's
 * tables bind the batch as $1 and let all batches through when it is NULL. The first read to fail
 * sets `error` and ends the work with an empty text, so a partial snapshot is never returned.
 */
#include "line/LineSnapshot.h"

#include "station/DbLedger.h"
#include "station/LineReport.h"
#include "station/LineReportFormats.h"

#include <nlohmann/json.hpp>

namespace {

using Json = nlohmann::ordered_json;

// The single quotes belong to the value, which is pasted into the SQL as a literal; the double
// quotes inside keep T and Z as plain letters in to_char's pattern.
constexpr const char* kUtc = "'YYYY-MM-DD\"T\"HH24:MI:SS\"Z\"'";
constexpr int kLatestEnds = 20;
constexpr int kShiftHours = 8;

// `column` may be a whole SQL expression and is pasted in unescaped, so pass only text written in
// this program, never input.
std::string Utc(const std::string& column)
{
    return "to_char(" + column + " AT TIME ZONE 'UTC', " + kUtc + ")";
}

Json TextOrNull(const PgResult& rows, int row, int column)
{
    return rows.IsNull(row, column) ? Json() : Json(rows.Text(row, column));
}

long long Count(const PgResult& rows, int row, int column)
{
    return rows.Number(row, column).value_or(0);
}

}  // namespace

std::string ReadLineSnapshot(PgConnection& db, const std::optional<std::string>& batch, std::string& error)
{
    const PgConnection::Values only{batch};
    auto failed = [&](const PgResult& result) {
        if (result.Ok())
            return false;
        error = db.ErrorText(result);
        return true;
    };
    const LineReport report = ReadLineReport(db, batch);
    if (!report.error.empty()) {
        error = report.error;
        return {};
    }
    Json snapshot;
    const PgResult now = db.Exec("SELECT " + Utc("now()"));
    if (failed(now))
        return {};
    snapshot["now"] = now.Text(0, 0);
    snapshot["batch"] = batch ? Json(*batch) : Json();
    // Parsed again so that the report nests as an object; stored as text it would reach the page
    // as one quoted string.
    snapshot["report"] = Json::parse(LineReportJson(report));

    // Ended by itself: its last beat and its end are one statement's. Ended by another station
    // (its process found gone) or not beating: silent since its last beat.
    const std::string silent = std::to_string(DbLedger::kSilent.count());
    // The two CASEs must keep the same conditions: the first gives the state, the second the time
    // it counts from. A heartbeat of 10:00 with an end of 10:02 is silent since 10:00; both at
    // 10:02 is ended since 10:02; no end and a recent beat is alive since its start. kSilent's
    // count is pasted as seconds.
    const PgResult stations =
        db.Exec("SELECT s.id, s.batch, s.host, s.pid, " + Utc("s.started") +
                    ", CASE "
                    "WHEN s.ended IS NOT NULL AND s.ended = s.heartbeat THEN 'ended' "
                    "WHEN s.ended IS NOT NULL OR s.heartbeat < now() - interval '" +
                    silent +
                    " seconds' THEN 'silent' "
                    "ELSE 'alive' END, " +
                    Utc("CASE WHEN s.ended IS NOT NULL AND s.ended = s.heartbeat THEN s.ended "
                        "WHEN s.ended IS NOT NULL OR s.heartbeat < now() - interval '" +
                        silent + " seconds' THEN s.heartbeat ELSE s.started END") +
                    " FROM ovov.stations s WHERE $1::text IS NULL OR s.batch = $1 ORDER BY s.batch, s.id",
                only);
    if (failed(stations))
        return {};
    Json stationList = Json::array();
    for (int row = 0; row < stations.Rows(); ++row)
        stationList.push_back({{"station", Count(stations, row, 0)},
                               {"batch", stations.Text(row, 1)},
                               {"host", stations.Text(row, 2)},
                               {"pid", Count(stations, row, 3)},
                               {"started", stations.Text(row, 4)},
                               {"state", stations.Text(row, 5)},
                               {"since", stations.Text(row, 6)}});
    snapshot["stations"] = std::move(stationList);

    // A unit's progress while its station runs; a unit in flight that has published none (no page
    // watched when it began) with its number alone.
    const PgResult units =
        db.Exec("SELECT s.id, s.host, p.port, p.serial, p.step, p.percent FROM ovov.unit_progress p "
                "JOIN ovov.stations s ON s.id = p.station WHERE s.ended IS NULL AND ($1::text IS NULL OR s.batch = $1) "
                "UNION ALL "
                "SELECT s.id, s.host, u.port, upper(to_hex(u.serial)), '', 0 FROM ovov.units u "
                "JOIN ovov.stations s ON s.id = u.station WHERE u.outcome = 'in-flight' AND s.ended IS NULL "
                "AND ($1::text IS NULL OR u.batch = $1) AND NOT EXISTS (SELECT 1 FROM ovov.unit_progress p "
                "WHERE p.station = u.station AND p.port = u.port) ORDER BY 1, 3",
                only);
    if (failed(units))
        return {};
    // Rows from the second half of the query, units without published progress, come with an empty
    // step and 0 percent. Their serial is turned into hexadecimal text, 255 as "FF", and a missing
    // one stays null.
    Json unitList = Json::array();
    for (int row = 0; row < units.Rows(); ++row)
        unitList.push_back({{"station", Count(units, row, 0)},
                            {"host", units.Text(row, 1)},
                            {"port", units.Text(row, 2)},
                            {"serial", TextOrNull(units, row, 3)},
                            {"step", units.Text(row, 4)},
                            {"percent", Count(units, row, 5)}});
    snapshot["units"] = std::move(unitList);

    // A unit without its own end time is dated by its station's end, or else by the station's last
    // beat, and sorted by that same time; the higher id wins a tie. The index -1 takes the last
    // message as the reason, which stays empty for 'done' and 'already-done'.
    const PgResult ends =
        db.Exec("SELECT " + Utc("coalesce(u.ended, s.ended, s.heartbeat)") +
                    ", u.station, s.host, u.port, "
                    "upper(to_hex(u.serial)), u.outcome, CASE WHEN u.outcome IN ('done', 'already-done') THEN '' "
                    "ELSE coalesce(u.messages->>-1, '') END, u.installed_before, u.installed_after FROM ovov.units u "
                    "JOIN ovov.stations s ON s.id = u.station WHERE u.outcome <> 'in-flight' AND ($1::text IS NULL OR "
                    "u.batch = $1) "
                    "ORDER BY coalesce(u.ended, s.ended, s.heartbeat) DESC, u.id DESC LIMIT " +
                    std::to_string(kLatestEnds),
                only);
    if (failed(ends))
        return {};
    Json endList = Json::array();
    for (int row = 0; row < ends.Rows(); ++row)
        endList.push_back({{"ended", ends.Text(row, 0)},
                           {"station", Count(ends, row, 1)},
                           {"host", ends.Text(row, 2)},
                           {"port", ends.Text(row, 3)},
                           {"serial", TextOrNull(ends, row, 4)},
                           {"outcome", ends.Text(row, 5)},
                           {"reason", ends.Text(row, 6)},
                           {"installed_before", TextOrNull(ends, row, 7)},
                           {"installed_after", TextOrNull(ends, row, 8)}});
    snapshot["ends"] = std::move(endList);

    // The last shift, hour by hour, the current hour last.
    const PgResult hours =
        db.Exec("SELECT " + Utc("h") +
                    ", count(u.id) FILTER (WHERE u.outcome = 'done'), "
                    "count(u.id) FILTER (WHERE u.outcome NOT IN ('done', 'already-done', 'in-flight')) "
                    "FROM generate_series(date_trunc('hour', now()) - interval '" +
                    std::to_string(kShiftHours - 1) +
                    " hours', date_trunc('hour', now()), interval '1 hour') AS h "
                    "LEFT JOIN ovov.units u ON date_trunc('hour', u.ended) = h AND ($1::text IS NULL OR u.batch = $1) "
                    "GROUP BY h ORDER BY h",
                only);
    if (failed(hours))
        return {};
    // The series has eight rows: at 14:25 it runs from 07:00 to 14:00. The left join with the
    // batch test in its ON clause keeps hours without units, which count 0; in a WHERE clause the
    // test would drop them once a batch is given. 'already-done' counts in neither column.
    Json hourList = Json::array();
    for (int row = 0; row < hours.Rows(); ++row)
        hourList.push_back(
            {{"hour", hours.Text(row, 0)}, {"done", Count(hours, row, 1)}, {"failed", Count(hours, row, 2)}});
    snapshot["hourly"] = std::move(hourList);

    // A failure that left no message is counted under its outcome. Equal counts are sorted by
    // text, so that which ten rows are kept does not depend on the order the database finds them
    // in.
    const PgResult reasons =
        db.Exec("SELECT coalesce(u.messages->>-1, u.outcome), count(*) FROM ovov.units u "
                "WHERE u.outcome NOT IN ('done', 'already-done', 'in-flight') AND ($1::text IS NULL OR u.batch = $1) "
                "GROUP BY 1 ORDER BY 2 DESC, 1 LIMIT 10",
                only);
    if (failed(reasons))
        return {};
    Json reasonList = Json::array();
    for (int row = 0; row < reasons.Rows(); ++row)
        reasonList.push_back({{"reason", reasons.Text(row, 0)}, {"count", Count(reasons, row, 1)}});
    snapshot["reasons"] = std::move(reasonList);
    // One line without breaks, as the event stream needs for its `data:` field; bytes that are not
    // valid UTF-8 are replaced, where the default handler would throw.
    return snapshot.dump(-1, ' ', false, Json::error_handler_t::replace);
}
