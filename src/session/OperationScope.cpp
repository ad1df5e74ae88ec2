#include "session/OperationScope.h"

OperationScope::OperationScope(TargetSession& session)
    : m_session(session), m_outermost(session.m_nOperationDepth++ == 0), m_controlsLocked(m_outermost)
{
    if (!m_outermost)
        return;
    m_session.m_bBusy = true;
    m_session.EnableOperationControls(false);
}

OperationScope::~OperationScope()
{
    --m_session.m_nOperationDepth;
    if (!m_outermost)
        return;
    // Whatever the operation changed in the flash has been written and compared by now, or it
    // failed: either way stopping no longer makes it worse.
    m_session.Guard().CloseWriteWindow();
    FreeControls();
    m_session.m_bBusy = false;
}

void OperationScope::FreeControls()
{
    if (!m_controlsLocked)
        return;
    m_controlsLocked = false;
    m_session.EnableOperationControls(true);
}
