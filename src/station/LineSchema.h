#pragma once

#include "station/PgConnection.h"

#include <string>
#include <vector>

// The line's tables in the schema "ovov": batches (a named serial sequence with its offset and
// image), stations (who ran, where, their heartbeat), units (one row per unit, from its number
// to its end), serial_rewinds, unit_progress (the step of each unit running while a page of the
// line watches) and schema_version (the version, and the line's identity that a spool names).
// Version 3.
inline constexpr int kLineSchemaVersion = 3;

// Where the line's changes are announced (LISTEN/NOTIFY): a unit's progress, a unit or station
// row made or ended. JSON texts with "kind" ("progress", "units", "stations") and "batch".
inline constexpr const char* kLineChannel = "ovov_line";
// The advisory lock (shared) that a page server holds while it watches the line: stations publish
// their units' progress only while someone holds it. "ovow".
inline constexpr const char* kLineWatchLock = "1870032759";

// Creates the tables, or brings older ones to this version, once, whoever connects first: under
// an advisory lock, in one transaction, so that stations connecting at once wait for the one
// that creates them. Tables already at this version are only read (a role without the right to
// create them may use them). An empty text, or why it failed.
std::string PrepareLineSchema(PgConnection& db);

// The line's identity (a UUID made with its tables); empty when it cannot be read.
std::string LineIdentity(PgConnection& db);

// What a role needs: a station reads the tables and changes them through the schema's functions
// (which run with the owner's rights and change only the calling station's rows), a report only
// reads; a page of the line reads them and the units' progress.
enum class LineUse { Station, Report, Page };
// The rights the connected role lacks for `use` ("INSERT on ovov.units"), none when it has them.
std::vector<std::string> MissingRights(PgConnection& db, LineUse use);
