// A line whose tables an earlier ovov made keeps running once the owner's first connection of this
// one brought them to this version: the roles that used the old tables may use the new ones.
#include "station/LineSchema.h"
#include "station/PgConnection.h"
#include "tests/station_db/LineDatabase.h"

#include <gtest/gtest.h>

TEST(LineSchema, TablesOfVersion2AreBroughtToThisVersionAndTheirRolesKeepTheirRights)
{
    LineDatabase db;
    PgConnection owner;
    ASSERT_EQ(owner.Connect(db.Url("ovov_owner")), "");
    ASSERT_EQ(PrepareLineSchema(owner), "");
    // The tables as version 2 left them, with the grants of that time.
    for (const char* statement :
         {"DROP TABLE ovov.unit_progress", "DROP FUNCTION ovov.publish_progress",
          "DROP FUNCTION ovov.announce_change CASCADE", "UPDATE ovov.schema_version SET version = 2"})
        ASSERT_EQ(db.Exec(statement), "") << statement;
    ASSERT_EQ(db.Grant(), "");

    ASSERT_EQ(PrepareLineSchema(owner), "");
    EXPECT_EQ(db.Value("SELECT version FROM ovov.schema_version"), std::to_string(kLineSchemaVersion));
    EXPECT_EQ(db.Value("SELECT count(*) FROM pg_trigger WHERE tgname IN ('units_taken', 'units_ended', "
                       "'stations_started', 'stations_ended')"),
              "4");
    PgConnection station;
    ASSERT_EQ(station.Connect(db.Url("ovov_station")), "");
    EXPECT_TRUE(MissingRights(station, LineUse::Station).empty());
    for (const char* role : {"ovov_report", "ovov_page"}) {
        PgConnection reader;
        ASSERT_EQ(reader.Connect(db.Url(role)), "");
        EXPECT_TRUE(MissingRights(reader, LineUse::Page).empty()) << role;
        EXPECT_FALSE(MissingRights(reader, LineUse::Station).empty()) << role << " writes nothing";
    }
    PgConnection nobody;
    ASSERT_EQ(nobody.Connect(db.Url("ovov_nobody")), "");
    EXPECT_EQ(db.Value("SELECT has_table_privilege('ovov_nobody', 'ovov.unit_progress', 'SELECT')"), "f");
    EXPECT_EQ(db.Value("SELECT has_function_privilege('ovov_nobody', "
                       "'ovov.publish_progress(bigint, text, jsonb)', 'EXECUTE')"),
              "f");
    // Once more changes nothing.
    ASSERT_EQ(PrepareLineSchema(owner), "");
    EXPECT_EQ(db.Value("SELECT count(*) FROM ovov.schema_version"), "1");
}
