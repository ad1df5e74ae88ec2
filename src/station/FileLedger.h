#pragma once

#include "station/AuditLog.h"
#include "station/SerialAllocator.h"
#include "station/UnitLedger.h"

// The ledger of a station on its own: the serial counter in the state file and one line per unit
// in the audit log, both on this computer. Both are opened by the caller.
class FileLedger final : public UnitLedger {
public:
    FileLedger(SerialAllocator& serials, AuditLog& log) : m_serials(serials), m_log(log) {}

    [[nodiscard]] bool Enabled() const override { return m_serials.Enabled(); }
    [[nodiscard]] std::string Offset() const override { return m_serials.Offset(); }
    // The units in the state file that never ended, unless the log has their line already.
    std::string RecoverInterrupted(StationObserver& observer, int exitCode) override;
    SerialTake Take(const UnitInFlight& unit) override;
    // The line goes to the log first; only then does the number leave the state file. Without its
    // line the unit stays recorded as taken: the next station logs it as interrupted.
    EndKept End(const UnitRecord& record, std::int64_t ticket) override;
    [[nodiscard]] bool RecordsDone(const std::string& serial, const std::string& sha256) const override
    {
        return m_log.RecordsDone(serial, sha256);
    }

private:
    SerialAllocator& m_serials;
    AuditLog& m_log;
};
