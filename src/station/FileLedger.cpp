/*
 * Keeps units in two local files: the serial state holds the numbers in flight, the log their
 * ends. Each end is logged before its number is released, so a stop in between leaves a unit that
 * RecoverInterrupted finds in both.
 */
#include "station/FileLedger.h"

#include "station/UnitRun.h"

std::string FileLedger::RecoverInterrupted(StationObserver& observer, int exitCode)
{
    const std::vector<UnitInFlight> interrupted = m_serials.Interrupted();
    for (const UnitInFlight& unit : interrupted) {
        if (m_log.Records(unit.port, unit.start))
            continue;  // that station wrote the line and ended before it could say so in the state
        // Returning here leaves the state untouched, so the units are still listed for the next
        // attempt.
        if (!m_log.Append(AuditLine(InterruptedRecord(unit, exitCode))))
            return m_log.Path() + ": cannot be written";
        observer.Notice("The unit at " + unit.port + " that took serial number " + unit.serial +
                        " did not end under the last station: logged as interrupted.");
    }
    if (!interrupted.empty() && m_serials.ForgetInterrupted() != 0)
        return m_serials.StatePath() + ": cannot be written";
    return {};
}

SerialTake FileLedger::Take(const UnitInFlight& unit)
{
    SerialTake take;
    const std::optional<std::uint32_t> number = m_serials.Take(unit, take.error);
    // The ticket is the number plus one, since 0 means no number: number 0 gets ticket 1. Widening
    // first keeps 0xFFFFFFFF from wrapping to 0.
    if (number)
        take.taken = SerialTaken{*number, m_serials.Offset(), std::int64_t{*number} + 1};
    return take;
}

EndKept FileLedger::End(const UnitRecord& record, std::int64_t ticket)
{
    if (!m_log.Append(AuditLine(record)))
        return {false, m_log.Path() + ": the line of the unit at " + record.port +
                           " could not be written; no further units are taken."};
    // Still true on failure, as the end is already in the log.
    if (ticket > 0 && m_serials.Release(static_cast<std::uint32_t>(ticket - 1)) != 0)
        return {true, m_serials.StatePath() + ": the end of the unit at " + record.port +
                          " could not be recorded; its number stays taken."};
    return {true, {}};
}
