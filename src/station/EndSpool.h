#pragma once

#include "station/AuditLog.h"
#include "station/UnitRecord.h"

#include <cstdint>
#include <string>
#include <vector>

// Units' ends that the database could not take when they came, kept in the station's local JSONL
// log until it can: each is the unit's audit line with a "spool" object naming where it belongs
// (the line's identity, the unit's row or, without a number, a key of its own). Once written to
// the database a "spool-stored" line follows with the same key. Writing an end twice changes
// nothing in the database, so a crash between the two lines costs nothing.
struct SpoolEntry {
    std::string line;  // the line's identity (LineIdentity)
    std::string batch;
    std::int64_t station = 0;  // the station's row
    std::int64_t unit = 0;  // the unit's row; 0: none yet (the unit took no number)
    std::string key;  // what names the end once written
    UnitRecord record;
    std::string secret;  // what the station registered with: only it may write its units' ends
};

// The key of a unit's end: its row, or for a unit without one a new random key.
std::string EndKey(std::int64_t unit);

std::string SpoolLine(const SpoolEntry& entry);
std::string SpoolStoredLine(const SpoolEntry& entry);
struct PendingEnds {
    std::vector<SpoolEntry> entries;
    // Lines (numbered from 1) that hold a spooled end this ovov cannot read: a field missing or of
    // another type (edited by hand, written by another version). They stay in the log as they are.
    std::vector<std::size_t> unreadable;
};

// The entries of `line` in the log that have no "spool-stored" line yet, in order.
PendingEnds PendingSpool(const AuditLog& log, const std::string& line);
