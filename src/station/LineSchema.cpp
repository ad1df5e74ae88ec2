#include "LineSchema.h"

#include <array>
#include <optional>

namespace {

// The advisory lock that one first connection holds while it creates the tables: "ovov".
constexpr const char* kSchemaLock = "1869574006";

// Version 1, statement by statement.
constexpr std::array kVersion1 = {
    "CREATE SCHEMA IF NOT EXISTS ovov",
    "CREATE TABLE ovov.schema_version ("
    " version integer NOT NULL,"
    " line uuid NOT NULL DEFAULT gen_random_uuid())",
    "CREATE TABLE ovov.batches ("
    " name text PRIMARY KEY,"
    " first_serial bigint NOT NULL,"
    " next_serial bigint NOT NULL CHECK (next_serial BETWEEN 0 AND 4294967296),"
    " serial_offset text NOT NULL,"
    " image_name text NOT NULL,"
    " image_sha256 text NOT NULL,"
    " round integer NOT NULL DEFAULT 0,"  // how often the counter was moved back
    " created timestamptz NOT NULL DEFAULT now())",
    "CREATE TABLE ovov.stations ("
    " id bigserial PRIMARY KEY,"
    " batch text NOT NULL REFERENCES ovov.batches (name),"
    " host text NOT NULL,"
    " pid integer NOT NULL,"
    " machine text NOT NULL,"
    " image text NOT NULL,"
    " started timestamptz NOT NULL DEFAULT now(),"
    " heartbeat timestamptz NOT NULL DEFAULT now(),"
    " ended timestamptz)",
    "CREATE TABLE ovov.units ("
    " id bigserial PRIMARY KEY,"
    " batch text NOT NULL REFERENCES ovov.batches (name),"
    " round integer,"
    " serial bigint,"
    " serial_offset text,"
    " station bigint NOT NULL REFERENCES ovov.stations (id),"
    " port text NOT NULL,"
    " usb_serial text,"
    " started timestamptz NOT NULL,"
    " ended timestamptz,"
    " outcome text NOT NULL DEFAULT 'in-flight',"
    " end_recorded boolean NOT NULL DEFAULT false,"
    " end_key text UNIQUE,"
    " company_id text,"
    " chip_id text,"
    " installed_before text,"
    " installed_after text,"
    " image text NOT NULL,"
    " sha256 text,"
    " serial_burnt boolean,"
    " exit integer,"
    " seconds double precision,"
    " warnings jsonb NOT NULL DEFAULT '[]',"
    " messages jsonb NOT NULL DEFAULT '[]',"
    " UNIQUE (batch, round, serial))",
    "CREATE INDEX units_in_flight ON ovov.units (station) WHERE outcome = 'in-flight'",
    "CREATE TABLE ovov.serial_rewinds ("
    " batch text NOT NULL REFERENCES ovov.batches (name),"
    " at timestamptz NOT NULL DEFAULT now(),"
    " from_serial bigint NOT NULL,"
    " to_serial bigint NOT NULL,"
    " station bigint NOT NULL REFERENCES ovov.stations (id))",
    "INSERT INTO ovov.schema_version (version) VALUES (1)",
};

// Version 2, on top of version 1: a number is taken under a key of the station's making, so that
// a take sent again after its answer was lost finds the row it made.
constexpr std::array kVersion2 = {
    "ALTER TABLE ovov.units ADD COLUMN take_key text UNIQUE",
    "UPDATE ovov.schema_version SET version = 2",
};

// The version the tables have; 0 when there are none; nullopt when that cannot be read.
std::optional<int> InstalledVersion(PgConnection& db, std::string& error)
{
    const PgResult exists = db.Exec("SELECT to_regclass('ovov.schema_version') IS NOT NULL");
    if (!exists.Ok() && exists.State() == "42501")
        return kLineSchemaVersion;  // there, but not for this role: the check of its rights says what it lacks
    if (!exists.Ok()) {
        error = db.ErrorText(exists);
        return std::nullopt;
    }
    if (exists.Text(0, 0) != "t")
        return 0;
    const PgResult version = db.Exec("SELECT max(version) FROM ovov.schema_version");
    if (!version.Ok() && version.State() == "42501")
        return kLineSchemaVersion;  // there, but not for this role: the check of its rights says what it lacks
    if (!version.Ok()) {
        error = db.ErrorText(version);
        return std::nullopt;
    }
    return static_cast<int>(version.Number(0, 0).value_or(0));
}

std::string NewerText(int version)
{
    return "the database's tables are of version " + std::to_string(version) + ", newer than this ovov knows (" +
           std::to_string(kLineSchemaVersion) + "): update ovov";
}

std::string CreateUnderLock(PgConnection& db)
{
    std::string error;
    const std::optional<int> version = InstalledVersion(db, error);
    if (!version)
        return error;
    if (*version > kLineSchemaVersion)
        return NewerText(*version);
    if (*version == kLineSchemaVersion)
        return {};  // another station made them while this one waited for the lock
    std::vector<const char*> statements;
    if (*version < 1)
        statements.insert(statements.end(), kVersion1.begin(), kVersion1.end());
    statements.insert(statements.end(), kVersion2.begin(), kVersion2.end());
    for (const char* statement : statements) {
        const PgResult result = db.Exec(statement);
        if (!result.Ok())
            return std::string(*version == 0 ? "cannot create the line's tables: " : "cannot bring the line's tables "
                                                                                      "to this version: ") +
                   db.ErrorText(result) +
                   (result.State() == "42501" ? " (the first connection, or the first of this ovov, needs the role "
                                                "that owns the tables; see the README)"
                                              : "");
    }
    return {};
}

}  // namespace

std::string PrepareLineSchema(PgConnection& db)
{
    std::string error;
    const std::optional<int> version = InstalledVersion(db, error);
    if (!version)
        return error;
    if (*version == kLineSchemaVersion)
        return {};
    if (*version > kLineSchemaVersion)
        return NewerText(*version);

    // The lock first, the transaction after it: a transaction begun before the lock was had would
    // still see the catalog as it was and miss the tables another connection made meanwhile.
    const PgResult locked = db.Exec("SELECT pg_advisory_lock($1::bigint)", {kSchemaLock});
    if (!locked.Ok())
        return db.ErrorText(locked);
    if (const PgResult begun = db.Exec("BEGIN"); !begun.Ok())
        error = db.ErrorText(begun);
    else
        error = CreateUnderLock(db);
    const PgResult ended = db.Exec(error.empty() ? "COMMIT" : "ROLLBACK");
    if (error.empty() && !ended.Ok())
        error = db.ErrorText(ended);
    db.Exec("SELECT pg_advisory_unlock($1::bigint)", {kSchemaLock});
    return error;
}

std::string LineIdentity(PgConnection& db)
{
    const PgResult result = db.Exec("SELECT line FROM ovov.schema_version LIMIT 1");
    return result.Ok() && result.Rows() == 1 ? result.Text(0, 0) : std::string();
}

std::vector<std::string> MissingRights(PgConnection& db, LineUse use)
{
    struct Right {
        const char* object;
        const char* privilege;
        bool station;
        bool report;
    };
    static constexpr std::array kRights = {
        Right{"ovov.schema_version", "SELECT", true, true},
        Right{"ovov.batches", "SELECT", true, true},
        Right{"ovov.batches", "INSERT", true, false},
        Right{"ovov.batches", "UPDATE", true, false},
        Right{"ovov.stations", "SELECT", true, true},
        Right{"ovov.stations", "INSERT", true, false},
        Right{"ovov.stations", "UPDATE", true, false},
        Right{"ovov.units", "SELECT", true, true},
        Right{"ovov.units", "INSERT", true, false},
        Right{"ovov.units", "UPDATE", true, false},
        Right{"ovov.serial_rewinds", "INSERT", true, false},
        Right{"ovov.stations_id_seq", "USAGE", true, false},
        Right{"ovov.units_id_seq", "USAGE", true, false},
    };
    std::vector<std::string> missing;
    const PgResult schema = db.Exec("SELECT has_schema_privilege('ovov', 'USAGE')");
    if (!schema.Ok() || schema.Text(0, 0) != "t")
        return {"USAGE on schema ovov"};
    for (const Right& right : kRights) {
        if (!(use == LineUse::Station ? right.station : right.report))
            continue;
        const bool sequence = std::string_view(right.privilege) == "USAGE";
        const PgResult held = db.Exec(sequence ? "SELECT has_sequence_privilege($1, $2)" : "SELECT has_table_privilege($1, $2)",
                                      {right.object, right.privilege});
        if (!held.Ok() || held.Text(0, 0) != "t")
            missing.push_back(std::string(right.privilege) + " on " + right.object);
    }
    return missing;
}
