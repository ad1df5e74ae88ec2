#include "station/LineSchema.h"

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

// Version 2, on top of version 1. A number is taken under a key of the station's making, so that a
// take sent again after its answer was lost finds the row it made. Stations change the tables
// only through the functions below, which run with the rights of the tables' owner: each names
// its station and the secret the station registered with (its SHA-256 is kept), and changes that
// station's row and units only; a batch's image, first number and offset are never changed.
constexpr std::array kVersion2 = {
    "ALTER TABLE ovov.units ADD COLUMN take_key text UNIQUE",
    "ALTER TABLE ovov.stations ADD COLUMN secret_sha256 text",
    // The station that names itself with `secret`, or an error.
    R"sql(CREATE FUNCTION ovov.station_row(p_station bigint, p_secret text) RETURNS ovov.stations
    LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE s ovov.stations;
BEGIN
    SELECT * INTO s FROM ovov.stations
        WHERE id = p_station AND secret_sha256 = encode(sha256(convert_to(p_secret, 'UTF8')), 'hex');
    IF NOT FOUND THEN
        RAISE EXCEPTION 'station % is not this station', p_station USING ERRCODE = '42501';
    END IF;
    RETURN s;
END $$)sql",
    R"sql(CREATE FUNCTION ovov.begin_batch(p_name text, p_first bigint, p_offset text, p_image_name text,
    p_image_sha256 text) RETURNS void
    LANGUAGE sql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
INSERT INTO ovov.batches (name, first_serial, next_serial, serial_offset, image_name, image_sha256)
    VALUES (p_name, p_first, p_first, p_offset, p_image_name, p_image_sha256) ON CONFLICT (name) DO NOTHING
$$)sql",
    // Locked until the caller's transaction ends, so that stations starting at once agree on it.
    R"sql(CREATE FUNCTION ovov.lock_batch(p_name text) RETURNS TABLE (first_serial bigint, next_serial bigint,
    serial_offset text, image_name text, image_sha256 text)
    LANGUAGE sql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
SELECT first_serial, next_serial, serial_offset, image_name, image_sha256 FROM ovov.batches
    WHERE name = p_name FOR UPDATE
$$)sql",
    R"sql(CREATE FUNCTION ovov.register_station(p_batch text, p_host text, p_pid integer, p_machine text,
    p_image text, p_secret text) RETURNS bigint
    LANGUAGE sql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
INSERT INTO ovov.stations (batch, host, pid, machine, image, secret_sha256)
    VALUES (p_batch, p_host, p_pid, p_machine, p_image, encode(sha256(convert_to(p_secret, 'UTF8')), 'hex'))
    RETURNING id
$$)sql",
    // Forward, or back with `p_rewind` (recorded): the numbers after a rewind are a round of their own.
    R"sql(CREATE FUNCTION ovov.move_batch(p_station bigint, p_secret text, p_to bigint, p_rewind boolean)
    RETURNS void LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE s ovov.stations := ovov.station_row(p_station, p_secret);
DECLARE was bigint;
BEGIN
    SELECT next_serial INTO was FROM ovov.batches WHERE name = s.batch FOR UPDATE;
    IF p_to > was THEN
        UPDATE ovov.batches SET next_serial = p_to WHERE name = s.batch;
    ELSIF p_to < was AND p_rewind THEN
        UPDATE ovov.batches SET next_serial = p_to, round = round + 1 WHERE name = s.batch;
        INSERT INTO ovov.serial_rewinds (batch, from_serial, to_serial, station) VALUES (s.batch, was, p_to, s.id);
    END IF;
END $$)sql",
    R"sql(CREATE FUNCTION ovov.take_serial(p_station bigint, p_secret text, p_port text, p_usb_serial text,
    p_started timestamptz, p_image text, p_sha256 text, p_take_key text)
    RETURNS TABLE (id bigint, serial bigint, serial_offset text)
    LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE s ovov.stations := ovov.station_row(p_station, p_secret);
BEGIN
    RETURN QUERY SELECT u.id, u.serial, u.serial_offset FROM ovov.units u
        WHERE u.take_key = p_take_key AND u.station = s.id;
    IF FOUND THEN
        RETURN;
    END IF;
    RETURN QUERY WITH taken AS (
        UPDATE ovov.batches b SET next_serial = b.next_serial + 1
            WHERE b.name = s.batch AND b.next_serial <= 4294967295
            RETURNING b.next_serial - 1 AS serial, b.serial_offset, b.round)
        INSERT INTO ovov.units AS u (batch, round, serial, serial_offset, station, port, usb_serial, started, image,
            sha256, take_key)
        SELECT s.batch, t.round, t.serial, t.serial_offset, s.id, p_port, p_usb_serial, p_started, p_image, p_sha256,
            p_take_key FROM taken t
        RETURNING u.id, u.serial, u.serial_offset;
END $$)sql",
    // A unit's end: its row, while that has no end yet, or for a unit that took no number a row of
    // its own, once.
    R"sql(CREATE FUNCTION ovov.end_unit(p_station bigint, p_secret text, p_unit bigint, p_end_key text,
    p_ended timestamptz, p_outcome text, p_company_id text, p_chip_id text, p_installed_before text,
    p_installed_after text, p_sha256 text, p_serial_burnt boolean, p_exit integer, p_seconds double precision,
    p_warnings jsonb, p_messages jsonb, p_port text, p_usb_serial text, p_started timestamptz, p_image text)
    RETURNS void LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE s ovov.stations := ovov.station_row(p_station, p_secret);
BEGIN
    IF p_unit IS NOT NULL THEN
        UPDATE ovov.units SET ended = p_ended, outcome = p_outcome, company_id = p_company_id, chip_id = p_chip_id,
            installed_before = p_installed_before, installed_after = p_installed_after, sha256 = p_sha256,
            serial_burnt = p_serial_burnt, exit = p_exit, seconds = p_seconds, warnings = p_warnings,
            messages = p_messages, end_key = p_end_key, end_recorded = true
            WHERE id = p_unit AND station = s.id AND NOT end_recorded;
    ELSE
        INSERT INTO ovov.units (ended, outcome, company_id, chip_id, installed_before, installed_after, sha256,
            serial_burnt, exit, seconds, warnings, messages, end_key, batch, station, port, usb_serial, started,
            image, end_recorded)
            VALUES (p_ended, p_outcome, p_company_id, p_chip_id, p_installed_before, p_installed_after, p_sha256,
            p_serial_burnt, p_exit, p_seconds, p_warnings, p_messages, p_end_key, s.batch, s.id, p_port,
            p_usb_serial, p_started, p_image, true)
            ON CONFLICT (end_key) DO NOTHING;
    END IF;
END $$)sql",
    R"sql(CREATE FUNCTION ovov.station_beat(p_station bigint, p_secret text, p_ended boolean) RETURNS void
    LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE s ovov.stations := ovov.station_row(p_station, p_secret);
BEGIN
    UPDATE ovov.stations SET heartbeat = now(), ended = CASE WHEN p_ended THEN now() END WHERE id = s.id;
END $$)sql",
    // Stations of the caller's computer whose process the caller found gone.
    R"sql(CREATE FUNCTION ovov.end_gone_stations(p_station bigint, p_secret text, p_gone bigint[]) RETURNS void
    LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE s ovov.stations := ovov.station_row(p_station, p_secret);
BEGIN
    UPDATE ovov.stations SET ended = now()
        WHERE id = ANY(p_gone) AND id <> s.id AND machine = s.machine AND ended IS NULL;
END $$)sql",
    // Units in flight of other stations that ended or have been silent for 30 s.
    R"sql(CREATE FUNCTION ovov.mark_interrupted(p_station bigint, p_secret text, p_exit integer, p_messages jsonb)
    RETURNS TABLE (port text, serial bigint, host text, batch text)
    LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE s ovov.stations := ovov.station_row(p_station, p_secret);
BEGIN
    RETURN QUERY UPDATE ovov.units u SET outcome = 'interrupted', exit = p_exit, messages = p_messages
        FROM ovov.stations o WHERE u.station = o.id AND u.outcome = 'in-flight' AND o.id <> s.id
        AND (o.ended IS NOT NULL OR o.heartbeat < now() - interval '30 seconds')
        RETURNING u.port, u.serial, o.host, u.batch;
END $$)sql",
    // The caller's own units in flight that it does not know of: their take's answer was lost.
    R"sql(CREATE FUNCTION ovov.sweep_own_orphans(p_station bigint, p_secret text, p_running bigint[],
    p_exit integer, p_messages jsonb) RETURNS void
    LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE s ovov.stations := ovov.station_row(p_station, p_secret);
BEGIN
    UPDATE ovov.units SET outcome = 'interrupted', serial_burnt = false, exit = p_exit, messages = p_messages
        WHERE station = s.id AND outcome = 'in-flight' AND NOT (id = ANY(p_running));
END $$)sql",
    "REVOKE EXECUTE ON ALL FUNCTIONS IN SCHEMA ovov FROM PUBLIC",
    "UPDATE ovov.schema_version SET version = 2",
};

// Version 3, on top of version 2: what a page of the line shows as it happens. Each station
// publishes the step and percentage of its running units (rate-limited, and only while a page
// server watches: it holds kLineWatchLock) into unit_progress, through a function that checks its
// secret as the others do; every change of the units' and stations' rows is announced on the
// channel "ovov_line" by triggers, so that a page server listening there reads the tables again
// only when something changed. The roles that could use the tables before are given the new ones,
// so that a line keeps running after the first connection of this ovov brought it here.
constexpr std::array kVersion3 = {
    "CREATE TABLE ovov.unit_progress ("
    " station bigint NOT NULL REFERENCES ovov.stations (id),"
    " port text NOT NULL,"
    " serial text,"
    " step text NOT NULL DEFAULT '',"
    " percent integer NOT NULL DEFAULT 0 CHECK (percent BETWEEN 0 AND 100),"
    " at timestamptz NOT NULL DEFAULT now(),"
    " PRIMARY KEY (station, port))",
    // `p_units`: [{"port", "serial", "step", "percent", "ended", "at"}] ("at": when the station saw
    // the change, in ms since 1970); an ended unit's row goes. Each is announced; the texts are cut
    // short so that an announcement stays within the server's limit.
    R"sql(CREATE FUNCTION ovov.publish_progress(p_station bigint, p_secret text, p_units jsonb) RETURNS void
    LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE s ovov.stations := ovov.station_row(p_station, p_secret);
DECLARE u jsonb;
DECLARE v_port text;
DECLARE v_serial text;
DECLARE v_step text;
DECLARE v_percent integer;
DECLARE v_ended boolean;
BEGIN
    FOR u IN SELECT * FROM jsonb_array_elements(p_units) LOOP
        v_port := left(u->>'port', 200);
        v_serial := left(u->>'serial', 16);
        v_step := left(coalesce(u->>'step', ''), 200);
        v_percent := greatest(0, least(100, coalesce((u->>'percent')::integer, 0)));
        v_ended := coalesce((u->>'ended')::boolean, false);
        IF v_port IS NULL THEN
            CONTINUE;
        END IF;
        IF v_ended THEN
            DELETE FROM ovov.unit_progress WHERE station = s.id AND port = v_port;
        ELSE
            INSERT INTO ovov.unit_progress (station, port, serial, step, percent, at)
                VALUES (s.id, v_port, v_serial, v_step, v_percent, now())
                ON CONFLICT (station, port) DO UPDATE SET serial = EXCLUDED.serial, step = EXCLUDED.step,
                percent = EXCLUDED.percent, at = EXCLUDED.at;
        END IF;
        PERFORM pg_notify('ovov_line', json_build_object('kind', 'progress', 'batch', s.batch, 'station', s.id,
            'port', v_port, 'serial', v_serial, 'step', v_step, 'percent', v_percent, 'ended', v_ended,
            'at', (u->>'at')::bigint)::text);
    END LOOP;
END $$)sql",
    R"sql(CREATE FUNCTION ovov.announce_change() RETURNS trigger
    LANGUAGE plpgsql SET search_path = pg_catalog, pg_temp AS $$
BEGIN
    PERFORM pg_notify('ovov_line', json_build_object('kind', TG_TABLE_NAME, 'batch', NEW.batch)::text);
    RETURN NULL;
END $$)sql",
    "CREATE TRIGGER units_taken AFTER INSERT ON ovov.units FOR EACH ROW EXECUTE FUNCTION ovov.announce_change()",
    "CREATE TRIGGER units_ended AFTER UPDATE ON ovov.units FOR EACH ROW "
    "WHEN (OLD.outcome IS DISTINCT FROM NEW.outcome) EXECUTE FUNCTION ovov.announce_change()",
    "CREATE TRIGGER stations_started AFTER INSERT ON ovov.stations FOR EACH ROW "
    "EXECUTE FUNCTION ovov.announce_change()",
    "CREATE TRIGGER stations_ended AFTER UPDATE ON ovov.stations FOR EACH ROW "
    "WHEN (OLD.ended IS DISTINCT FROM NEW.ended) EXECUTE FUNCTION ovov.announce_change()",
    "REVOKE EXECUTE ON ALL FUNCTIONS IN SCHEMA ovov FROM PUBLIC",
    R"sql(DO $$
DECLARE r record;
BEGIN
    FOR r IN SELECT rolname FROM pg_roles WHERE NOT rolsuper AND rolname <> current_user
        AND has_table_privilege(oid, 'ovov.units', 'SELECT') LOOP
        EXECUTE format('GRANT SELECT ON ovov.unit_progress TO %I', r.rolname);
    END LOOP;
    FOR r IN SELECT rolname FROM pg_roles WHERE NOT rolsuper AND rolname <> current_user
        AND has_function_privilege(oid, 'ovov.station_beat(bigint, text, boolean)', 'EXECUTE') LOOP
        EXECUTE format('GRANT EXECUTE ON FUNCTION ovov.publish_progress(bigint, text, jsonb) TO %I', r.rolname);
    END LOOP;
END $$)sql",
    "UPDATE ovov.schema_version SET version = 3",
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
    if (*version < 2)
        statements.insert(statements.end(), kVersion2.begin(), kVersion2.end());
    statements.insert(statements.end(), kVersion3.begin(), kVersion3.end());
    for (const char* statement : statements) {
        const PgResult result = db.Exec(statement);
        if (!result.Ok())
            return std::string(*version == 0 ? "cannot create the line's tables: "
                                             : "cannot bring the line's tables "
                                               "to this version: ") +
                   db.ErrorText(result) +
                   (result.State() == "42501" ? " (the first connection, or the first of this ovov, needs the role "
                                                "that owns the tables; see docs/production-line.md)"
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
        bool page;
    };
    static constexpr std::array kRights = {
        Right{"ovov.schema_version", "SELECT", true, true, true},
        Right{"ovov.batches", "SELECT", true, true, true},
        Right{"ovov.stations", "SELECT", true, true, true},
        Right{"ovov.units", "SELECT", true, true, true},
        Right{"ovov.serial_rewinds", "SELECT", true, true, true},
        Right{"ovov.unit_progress", "SELECT", false, false, true},
    };
    std::vector<std::string> missing;
    const PgResult schema = db.Exec("SELECT has_schema_privilege('ovov', 'USAGE')");
    if (!schema.Ok() || schema.Text(0, 0) != "t")
        return {"USAGE on schema ovov"};
    for (const Right& right : kRights) {
        if (!(use == LineUse::Station ? right.station : use == LineUse::Report ? right.report : right.page))
            continue;
        const PgResult held = db.Exec("SELECT has_table_privilege($1, $2)", {right.object, right.privilege});
        if (!held.Ok() || held.Text(0, 0) != "t")
            missing.push_back(std::string(right.privilege) + " on " + right.object);
    }
    if (use == LineUse::Station) {
        // A station changes the tables only through the schema's functions.
        const PgResult functions =
            db.Exec("SELECT p.proname FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace "
                    "WHERE n.nspname = 'ovov' AND NOT has_function_privilege(p.oid, 'EXECUTE') "
                    "AND p.prorettype <> 'pg_catalog.trigger'::regtype "
                    "ORDER BY p.proname");
        if (!functions.Ok())
            missing.emplace_back("EXECUTE on the functions of schema ovov");
        for (int row = 0; row < functions.Rows(); ++row)
            missing.push_back("EXECUTE on ovov." + functions.Text(row, 0));
    }
    return missing;
}
