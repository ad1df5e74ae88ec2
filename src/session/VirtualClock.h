#pragma once

#include "session/Clock.h"

#include <functional>
#include <mutex>
#include <vector>

// Time that moves only when somebody sleeps: a Sleep returns at once and advances the clock.
// Keeps every pause it was asked for, so tests can check a pause schedule.
class VirtualClock final : public Clock {
public:
    void Sleep(Duration duration) override;
    [[nodiscard]] TimePoint Now() const override;

    void Advance(Duration duration);
    [[nodiscard]] std::vector<Duration> Sleeps() const;
    void ClearSleeps();
    // Called after every Sleep with the new time (tests use it to plug a device in at a moment).
    void OnSleep(std::function<void(TimePoint)> hook);

private:
    mutable std::mutex m_lock;
    TimePoint m_now{};
    std::vector<Duration> m_sleeps;
    std::function<void(TimePoint)> m_hook;
};
