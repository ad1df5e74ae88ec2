/*
 * Hands the answer to the signal object for its own lifetime and leaves both waits to the session
 * and the monitor.
 */
#include "cli/MainThreadWait.h"

MainThreadWait::MainThreadWait(InterruptSignals* signals, Answer answer)
    : m_signals(signals), m_answer(std::move(answer))
{
    if (m_signals != nullptr)
        m_signals->SetAnswer(m_answer);
}

MainThreadWait::~MainThreadWait()
{
    // Withdraws the answer, because the borrowed signals may outlive this object.
    if (m_signals != nullptr)
        m_signals->SetAnswer({});
}

void MainThreadWait::RunJob(TargetSession& session, const std::function<void()>& job)
{
    session.RunJob(job);
}

bool MainThreadWait::WaitForEvents(DeviceMonitor& monitor, std::chrono::milliseconds timeout)
{
    return monitor.Wait(timeout);
}
