/*
 * Brackets an operation: OperationStart notes the time and restarts the shown texts, and ResultOf
 * later gathers outcome, facts, duration and texts from the session. The result must be taken
 * before another operation restarts them.
 */
#include "ops/OperationResult.h"

#include "session/TargetSession.h"

OperationStart::OperationStart(TargetSession& session) : time(session.Time().Now())
{
    session.Shown().Restart();
}

OperationResult ResultOf(const TargetSession& session)
{
    OperationResult result;
    result.outcome = session.m_outcome;
    result.facts = session.m_report.Get();
    return result;
}

OperationResult ResultOf(const TargetSession& session, const OperationStart& start, std::optional<Outcome> outcome)
{
    OperationResult result = ResultOf(session);
    // Without an outcome from the caller, the session's own stands.
    if (outcome)
        result.outcome = *outcome;
    result.seconds = std::chrono::duration<double>(session.Time().Now() - start.time).count();
    result.messages = session.Shown().Messages();
    result.ending = session.Shown().LastStep();
    result.versionCheckDue = session.Shown().VersionCheckAsked();
    return result;
}
