/*
 * Prints one report from the line's database, or one message saying why there is none. Each step
 * needs the one before it: a readable URL, the connection, the tables, the rights and then the
 * query, and the first that fails ends the run. Failures after the URL has been read name the
 * database by the text from DatabaseText, not by the URL given.
 */
#include "cli/StationReport.h"

#include "cli/ExitCode.h"
#include "cli/LineReportText.h"
#include "station/DatabaseText.h"
#include "station/LineSchema.h"
#include "station/PgConnection.h"

#include <cstdio>

namespace {

int Fail(const std::string& text)
{
    std::fprintf(stderr, "ovov: %s\n", text.c_str());
    return kExitFailed;
}

}  // namespace

int RunStationReport(const CliOptions& options)
{
    const std::string where = DatabaseText(options.station.dbUrl);
    if (where.empty()) {
        std::fputs("ovov: --db: libpq cannot read this URL (it is not shown here: it may hold a password)\n", stderr);
        return kExitUsage;
    }
    if (HoldsPassword(options.station.dbUrl))
        std::fprintf(stderr, "ovov: %s\n", kPasswordInUrlWarning);
    PgConnection db;
    if (const std::string error = db.Connect(options.station.dbUrl); !error.empty())
        return Fail("cannot connect to " + where + ": " + error);
    if (const std::string error = PrepareLineSchema(db); !error.empty())
        return Fail(where + ": " + error);
    // Checked before the query, so that a role without the rights gets a message naming the first
    // one it lacks.
    if (const std::vector<std::string> missing = MissingRights(db, LineUse::Report); !missing.empty())
        return Fail(where + ": the role lacks " + missing.front() + " (a report needs SELECT on the line's tables)");
    const LineReport report = ReadLineReport(db, options.station.batch);
    if (!report.error.empty())
        return Fail(where + ": " + report.error);
    // With both set, --json wins over --csv.
    const std::string text = options.json          ? LineReportJson(report)
                             : options.station.csv ? LineReportCsv(report)
                                                   : LineReportText(report);
    std::fputs(text.c_str(), stdout);
    return kExitDone;
}
