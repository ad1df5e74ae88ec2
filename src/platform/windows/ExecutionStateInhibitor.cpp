/*
 * Keeps the system awake through the calling thread's execution state and records success in
 * m_held, so Acquire while held and Release while not held do nothing.
 */
#include "platform/windows/ExecutionStateInhibitor.h"

#include "boot/TraceSink.h"

#include <windows.h>

bool ExecutionStateInhibitor::Acquire()
{
    if (m_held)
        return true;
    // The call returns the previous state, and zero only on failure.
    m_held = ::SetThreadExecutionState(ES_CONTINUOUS | ES_SYSTEM_REQUIRED) != 0;
    if (!m_held)
        m_trace.Write("No sleep inhibitor: the system refused to stay awake\n");
    return m_held;
}

void ExecutionStateInhibitor::Release()
{
    if (!m_held)
        return;
    ::SetThreadExecutionState(ES_CONTINUOUS);
    m_held = false;
}
