// What ovov station shows while its database is out of reach: the summary line says so, a unit
// that could take no number says it waits, and --json has an event for each.
#include "cli/StationConsole.h"
#include "tests/cli/TempStreams.h"

#include <gtest/gtest.h>

namespace {

TEST(StationConsole, SaysWhileTheDatabaseIsUnreachableAndThatAUnitWaits)
{
    TempStreams plain;
    StationConsole console({}, plain.out, plain.err);
    console.UnitStarted("/sys/usb1/1-2");
    console.LedgerReachable(false);
    console.UnitPostponed("/sys/usb1/1-2", "database unreachable: no serial number was taken");
    UnitRecord record;
    record.port = "/sys/usb1/1-3";
    record.outcome = "done";
    console.UnitEnded(record, true);
    const std::string unreachable = plain.Err();
    EXPECT_NE(unreachable.find("database unreachable: no new units until it is back."), std::string::npos)
        << unreachable;
    EXPECT_NE(unreachable.find("1-2: waits: database unreachable: no serial number was taken"), std::string::npos)
        << unreachable;
    const std::string summary = unreachable.substr(unreachable.rfind("done 1, failed 0, running 0, "));
    EXPECT_TRUE(summary.ends_with(" units/h, database unreachable\n")) << summary;

    plain.Clear();
    console.LedgerReachable(true);
    console.UnitEnded(record, true);
    EXPECT_EQ(plain.Err().find("database unreachable"), std::string::npos) << plain.Err();

    TempStreams json;
    StationConsole events({.json = true}, json.out, json.err);
    events.LedgerReachable(false);
    events.UnitPostponed("/sys/usb1/1-2", "database unreachable");
    EXPECT_EQ(json.Out(), "{\"unit\":null,\"event\":\"database\",\"reachable\":false}\n"
                          "{\"unit\":\"/sys/usb1/1-2\",\"event\":\"unit\",\"state\":\"postponed\",\"why\":\"database "
                          "unreachable\"}\n");
}

// A retry the database asked for: one line, and with --json a database event; the server's words
// are shown as text, never as terminal controls.
TEST(StationConsole, SaysThatItRetriesAndGoesOn)
{
    TempStreams plain;
    StationConsole console({}, plain.out, plain.err);
    console.LedgerRetrying("could not serialize access\x1b[2J");
    EXPECT_EQ(plain.Err().find('\x1b'), std::string::npos) << plain.Err();
    EXPECT_EQ(plain.Err().rfind("database: could not serialize access", 0), 0u) << plain.Err();
    EXPECT_NE(plain.Err().find("; retrying, the station goes on.\n"), std::string::npos) << plain.Err();

    TempStreams json;
    StationConsole events({.json = true}, json.out, json.err);
    events.LedgerRetrying("deadlock detected");
    EXPECT_EQ(json.Out(), "{\"unit\":null,\"event\":\"database\",\"reachable\":true,\"retrying\":true,"
                          "\"why\":\"deadlock detected\"}\n");
}

}  // namespace
