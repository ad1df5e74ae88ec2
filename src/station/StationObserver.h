#pragma once

#include "station/UnitRecord.h"

#include "session/OperationObserver.h"

#include <string>
#include <string_view>

// What a station tells its front end. Unit events come from the unit's own device worker, so
// several at once: an observer locks what it shares. Every unit is named by its port.
class StationObserver {
public:
    virtual ~StationObserver() = default;

    virtual void UnitStarted(const std::string& /*port*/) {}
    // A text the unit's operations show: its connection's status, its step, or a fact.
    enum class Text { Status, Step, Chip, Installed, IdentityHex, NextSerialNumber };
    virtual void UnitText(const std::string& /*port*/, Text /*kind*/, std::string_view /*text*/) {}
    virtual void UnitProgress(const std::string& /*port*/, int /*percent*/) {}
    virtual void UnitMessage(const std::string& /*port*/, std::string_view /*text*/) {}
    virtual void UnitQuestion(const std::string& /*port*/, std::string_view /*text*/, bool /*answer*/) {}
    virtual void UnitWarning(const std::string& /*port*/, std::string_view /*title*/, std::string_view /*text*/) {}
    // The unit took this serial number; its ledger records it already.
    virtual void UnitSerial(const std::string& /*port*/, const std::string& /*serial*/) {}
    // The unit has ended; its record is kept (unless `logged` is false).
    virtual void UnitEnded(const UnitRecord& /*record*/, bool /*logged*/) {}
    // No number could be taken for the unit for now (`why`); nothing was written, it has no
    // record, and its port waits to be taken again.
    virtual void UnitPostponed(const std::string& /*port*/, std::string_view /*why*/) {}
    // Whether the ledger can take numbers (a database within reach); told when it changes.
    virtual void LedgerReachable(bool /*reachable*/) {}
    // The ledger met what a database client retries (a serialization failure, a deadlock, a
    // connection lost between statements: `why`) and retries it; the station goes on. Told once
    // per episode of such retries.
    virtual void LedgerRetrying(std::string_view /*why*/) {}
    // Something the station itself has to say (a unit an earlier station left unfinished, a log
    // that cannot be written).
    virtual void Notice(std::string_view /*text*/) {}
};
