/*
 * Marks the session busy and locks its controls until the object goes or the controls are freed
 * early.
 */
#include "OperationScope.h"

OperationScope::OperationScope(TargetSession& session) : m_session(session)
{
    m_session.m_bBusy = true;
    m_session.EnableOperationControls(false);
}

OperationScope::~OperationScope()
{
    FreeControls();
    m_session.m_bBusy = false;
}

void OperationScope::FreeControls()
{
    // Makes the destructor's call harmless after an early release.
    if (!m_controlsLocked)
        return;
    m_controlsLocked = false;
    m_session.EnableOperationControls(true);
}
