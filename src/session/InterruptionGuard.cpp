#include "InterruptionGuard.h"

#include "SleepInhibitor.h"

void InterruptionGuard::OpenWriteWindow()
{
    if (m_writing.exchange(true))
        return;
    m_inhibited = m_inhibitor != nullptr && m_inhibitor->Acquire();
}

void InterruptionGuard::CloseWriteWindow()
{
    if (!m_writing)
        return;
    if (m_inhibited)
        m_inhibitor->Release();
    m_inhibited = false;
    m_writing = false;
}
