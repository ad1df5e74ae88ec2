/*
 * Keeps a periodic tick on the steady clock by sleeping: Wait reports a due tick but leaves it
 * pending until Drain moves the deadline past the present.
 */
#include "platform/IntervalTimer.h"

#include <algorithm>
#include <thread>

IntervalTimer::IntervalTimer(std::chrono::milliseconds period)
    : m_period(period), m_nextTick(std::chrono::steady_clock::now() + period)
{
}

bool IntervalTimer::Wait(std::chrono::milliseconds timeout)
{
    const auto now = std::chrono::steady_clock::now();
    if (now >= m_nextTick)
        return true;
    const auto wake = std::min(m_nextTick, now + timeout);
    std::this_thread::sleep_until(wake);
    return wake == m_nextTick;
}

void IntervalTimer::Drain()
{
    const auto now = std::chrono::steady_clock::now();
    // Missed ticks merge: with a period of 100 and a deadline of 100, a call at 250 moves the
    // deadline to 300. The period must be positive for the loop to end.
    while (m_nextTick <= now)
        m_nextTick += m_period;
}
