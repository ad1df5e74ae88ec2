/*
 * Two grouped queries read the line's tables, one row per batch and then one per station, and the
 * station rows are hung under their batches. Both queries embed kFigures and add a time span and a
 * duplicate count after it, so FiguresOf can read either by position. A failed query ends the
 * reading with its error text in the report; if it is the second, the batches are there without
 * stations.
 */
#include "station/LineReport.h"

#include "station/StationState.h"

namespace {

// The columns both queries share, from the units `u` they group.
constexpr const char* kFigures =
    "count(u.id) FILTER (WHERE u.outcome = 'done'), "
    "count(u.id) FILTER (WHERE u.outcome NOT IN ('done', 'already-done', 'interrupted', 'in-flight')), "
    "count(u.id) FILTER (WHERE u.outcome = 'interrupted'), "
    "count(u.id) FILTER (WHERE u.outcome = 'in-flight'), "
    "min(u.serial), max(u.serial), "
    "count(u.id) FILTER (WHERE u.serial IS NOT NULL AND u.outcome <> 'in-flight' AND u.serial_burnt IS NOT TRUE), ";

constexpr const char* kTimes = "to_char(%s AT TIME ZONE 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS.MS\"Z\"')";

// The column is pasted into the SQL as it stands, so it has to be an expression from the code;
// outside values such as the batch name go in as $1.
std::string Utc(const std::string& column)
{
    std::string text = kTimes;
    text.replace(text.find("%s"), 2, column);
    return text;
}

// Columns from `first` on: the figures, then the hours and the duplicates.
LineFigures FiguresOf(const PgResult& rows, int row, int first)
{
    // Offsets 0 to 8 follow the order of the select list: seven columns from kFigures, then the
    // seconds and the duplicates. A column added to kFigures shifts the last two.
    LineFigures f;
    auto count = [&](int column) { return static_cast<int>(rows.Number(row, first + column).value_or(0)); };
    f.done = count(0);
    f.failed = count(1);
    f.interrupted = count(2);
    f.inFlight = count(3);
    if (const auto low = rows.Number(row, first + 4))
        f.serialFirst = SerialText(static_cast<std::uint64_t>(*low));
    if (const auto high = rows.Number(row, first + 5))
        f.serialLast = SerialText(static_cast<std::uint64_t>(*high));
    f.takenNotBurnt = count(6);
    const std::string seconds = rows.Text(row, first + 7);
    // 30 units done in 7200 seconds give 15 an hour. An empty text or a span that is not positive
    // gives 0, which also avoids dividing by zero.
    const double hours = seconds.empty() ? 0.0 : std::stod(seconds) / 3600.0;
    f.unitsPerHour = hours > 0.0 ? f.done / hours : 0.0;
    f.duplicates = count(8);
    return f;
}

}  // namespace

LineReport ReadLineReport(PgConnection& db, const std::optional<std::string>& batch)
{
    LineReport report;
    // The LEFT JOIN keeps a batch without units, and count(u.id) is then 0 because the id is null.
    // A serial used by three units counts as one duplicate. An unknown batch name gives no rows
    // and no error.
    const PgResult batches = db.Exec(
        std::string("SELECT b.name, b.image_name, b.serial_offset, ") + kFigures +
            "extract(epoch FROM max(u.ended) - min(u.started)), "
            "(SELECT count(*) FROM (SELECT d.serial FROM ovov.units d WHERE d.batch = b.name AND d.serial IS NOT NULL "
            "GROUP BY d.serial HAVING count(*) > 1) AS twice) "
            "FROM ovov.batches b LEFT JOIN ovov.units u ON u.batch = b.name "
            "WHERE $1::text IS NULL OR b.name = $1 GROUP BY b.name ORDER BY b.name",
        {batch});
    if (!batches.Ok()) {
        report.error = db.ErrorText(batches);
        return report;
    }
    for (int row = 0; row < batches.Rows(); ++row)
        report.batches.push_back(BatchFigures{
            batches.Text(row, 0), batches.Text(row, 1), batches.Text(row, 2), FiguresOf(batches, row, 3), {}});

    // Duplicates are searched for in the whole batch: a serial used once by each of two stations
    // counts 1 for both, yet only 1 for the batch, so station figures need not add up to it. The
    // span here is the station's own lifetime, not that of its units.
    const PgResult stations = db.Exec(
        "SELECT s.batch, s.id, s.host, s.pid, " + Utc("s.started") + ", " + Utc("coalesce(s.ended, s.heartbeat)") +
            ", s.ended IS NOT NULL, " + kFigures +
            "extract(epoch FROM coalesce(s.ended, s.heartbeat) - s.started), "
            "(SELECT count(DISTINCT m.serial) FROM ovov.units m WHERE m.station = s.id AND m.serial IS NOT NULL "
            "AND (SELECT count(*) FROM ovov.units d WHERE d.batch = m.batch AND d.serial = m.serial) > 1) "
            "FROM ovov.stations s LEFT JOIN ovov.units u ON u.station = s.id "
            "WHERE $1::text IS NULL OR s.batch = $1 GROUP BY s.id ORDER BY s.batch, s.id",
        {batch});
    if (!stations.Ok()) {
        report.error = db.ErrorText(stations);
        return report;
    }
    for (int row = 0; row < stations.Rows(); ++row) {
        // A station whose batch is not among those read above is left out.
        StationFigures station{stations.Number(row, 1).value_or(0),
                               stations.Text(row, 2),
                               static_cast<int>(stations.Number(row, 3).value_or(0)),
                               stations.Text(row, 4),
                               stations.Text(row, 5),
                               stations.Text(row, 6) == "t",
                               FiguresOf(stations, row, 7)};
        // A station row belongs to one batch: moved once, into the first of that name.
        for (BatchFigures& figures : report.batches)
            if (figures.name == stations.Text(row, 0)) {
                figures.stations.push_back(std::move(station));
                break;
            }
    }
    return report;
}
