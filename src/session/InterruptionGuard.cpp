/*
 * Opens and closes the flash write window, with one Release at most for each successful Acquire.
 */
#include "session/InterruptionGuard.h"

#include "session/SleepInhibitor.h"

bool InterruptionGuard::OpenWriteWindow()
{
    // Comes before the stop check, so a later erase of an operation already writing is not refused
    // halfway.
    if (m_writing)
        return true;
    if (m_stopRequested)
        return false;
    m_writing = true;
    m_inhibited = m_inhibitor != nullptr && m_inhibitor->Acquire();
    return true;
}

void InterruptionGuard::CloseWriteWindow()
{
    if (!m_writing)
        return;
    if (m_inhibited)
        m_inhibitor->Release();
    m_inhibited = false;
    m_writing = false;
    // Runs last, so the listener already finds MayStopNow() true.
    if (m_onClosed)
        m_onClosed();
}
