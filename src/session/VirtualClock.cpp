/*
 * Moves a stored time point only when Sleep or Advance is called, with the time, the list of
 * pauses and the hook all behind one mutex.
 */
#include "session/VirtualClock.h"

void VirtualClock::Sleep(Duration duration)
{
    std::function<void(TimePoint)> hook;
    TimePoint now;
    {
        std::lock_guard lock(m_lock);
        m_sleeps.push_back(duration);
        m_now += duration;
        now = m_now;
        hook = m_hook;
    }
    // Runs on a copy and after the lock is released, so the hook can itself call Now, Advance or
    // OnSleep without a deadlock.
    if (hook)
        hook(now);
}

Clock::TimePoint VirtualClock::Now() const
{
    std::lock_guard lock(m_lock);
    return m_now;
}

void VirtualClock::Advance(Duration duration)
{
    std::lock_guard lock(m_lock);
    m_now += duration;
}

std::vector<Clock::Duration> VirtualClock::Sleeps() const
{
    std::lock_guard lock(m_lock);
    return m_sleeps;
}

void VirtualClock::ClearSleeps()
{
    std::lock_guard lock(m_lock);
    m_sleeps.clear();
}

void VirtualClock::OnSleep(std::function<void(TimePoint)> hook)
{
    std::lock_guard lock(m_lock);
    m_hook = std::move(hook);
}
