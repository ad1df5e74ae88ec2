#include "OperationResult.h"

#include "TargetSession.h"

OperationResult ResultOf(const TargetSession& session)
{
    return OperationResult{session.m_outcome, session.m_report.Get()};
}
