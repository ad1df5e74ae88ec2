/*
 * Sleeps for real and reads the steady clock in whole milliseconds.
 */
#include "session/Clock.h"

#include <thread>

void SteadyClock::Sleep(Duration duration)
{
    std::this_thread::sleep_for(duration);
}

Clock::TimePoint SteadyClock::Now() const
{
    // The cast drops the fraction: 1.9 ms becomes 1 ms.
    return std::chrono::time_point_cast<Duration>(std::chrono::steady_clock::now());
}
