#pragma once

#include "station/StationObserver.h"
#include "station/UnitInFlight.h"
#include "station/UnitRecord.h"

#include <cstdint>
#include <optional>
#include <string>

// A number a unit took.
struct SerialTaken {
    std::uint32_t number = 0;
    std::string offset;  // where it is burnt, hexadecimal
    std::int64_t ticket = 0;  // names the unit to its ledger at its end; never 0
};

// What came of asking for a number.
struct SerialTake {
    std::optional<SerialTaken> taken;
    std::string error;  // why none was taken
    // None can be taken for now (the database is out of reach): the unit may wait and ask again
    // later. Otherwise the ledger cannot work and the station takes no further units.
    bool unavailable = false;
};

// How a unit's end was kept.
struct EndKept {
    bool kept = false;  // on record, or spooled to be put on record: false stops the station
    std::string notice;  // what the station should be told (empty: nothing)
};

// The serial counter and the record of every unit, as one: a state file and an audit log on this
// computer, or a database shared by a line of stations. A number is on record as taken before
// Take returns, so that no crash at any later moment can hand it out again; a unit keeps its
// number whatever happens to it. Shared by the units of a station: every call may come from any
// unit's worker, and locks what it shares.
class UnitLedger {
public:
    virtual ~UnitLedger() = default;

    // Whether there is a number to burn.
    [[nodiscard]] virtual bool Enabled() const = 0;
    [[nodiscard]] virtual std::string Offset() const = 0;
    // Whether a number can be taken now.
    [[nodiscard]] virtual bool Reachable() const { return true; }
    // What keeps the ledger going while the station runs (a heartbeat, a reconnection): called
    // from the station's Poll, returns at once; the work runs elsewhere.
    virtual void Maintain(StationObserver& /*observer*/) {}
    // Waits until that work has ended: the observer it was given may go.
    virtual void FinishMaintaining() {}

    // Records, as interrupted, the units that took a number under a station that is gone and
    // never ended; tells the observer of each. `exitCode` is the one their record gets. An empty
    // text, or why that failed (the station should not start then).
    virtual std::string RecoverInterrupted(StationObserver& observer, int exitCode) = 0;

    virtual SerialTake Take(const UnitInFlight& unit) = 0;
    // The unit has ended; `record` holds everything about it. `ticket` is the one Take gave, 0
    // when the unit took no number (one found already done holds a number it did not take).
    virtual EndKept End(const UnitRecord& record, std::int64_t ticket) = 0;
    // Whether a unit that burnt `serial` ended well with the image whose SHA-256 is `sha256`.
    [[nodiscard]] virtual bool RecordsDone(const std::string& serial, const std::string& sha256) const = 0;
};
