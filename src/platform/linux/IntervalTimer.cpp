/*
 * Makes ticks something poll() can wait for. They add up in the timerfd until Drain() reads them,
 * so Wait() returns true at once until then.
 */
#include "platform/IntervalTimer.h"

#include <poll.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <cstdint>

IntervalTimer::IntervalTimer(std::chrono::milliseconds period)
    : m_period(period), m_timer(::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC))
{
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(period).count();
    // The nanosecond field must stay below one second: 1500 ms becomes 1 s and 500'000'000 ns.
    const timespec every{static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
    const itimerspec periodic{every, every};
    if (m_timer.IsOpen())
        ::timerfd_settime(m_timer.Get(), 0, &periodic, nullptr);
}

bool IntervalTimer::Wait(std::chrono::milliseconds timeout)
{
    // poll() ignores a negative descriptor, so without a timer this sleeps for the timeout and
    // returns false.
    pollfd request{m_timer.Get(), POLLIN, 0};
    return ::poll(&request, 1, static_cast<int>(timeout.count())) > 0 && (request.revents & POLLIN) != 0;
}

void IntervalTimer::Drain()
{
    if (!m_timer.IsOpen())
        return;
    std::uint64_t expirations = 0;
    const ssize_t drained = ::read(m_timer.Get(), &expirations, sizeof expirations);
    static_cast<void>(drained);  // nothing to read is fine
}
