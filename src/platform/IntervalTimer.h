#pragma once

#include "platform/FileDescriptor.h"

#include <chrono>

// Ticks at a fixed period of real time, for monitors that can only look again now and then.
// Linux: a timerfd, readable once a tick has passed; Windows has no descriptor for it (Fd() is -1)
// and Wait() sleeps until the next tick.
class IntervalTimer {
public:
    explicit IntervalTimer(std::chrono::milliseconds period);

    [[nodiscard]] int Fd() const { return m_timer.Get(); }
    // Blocks until the next tick or `timeout`, whichever is first; true when a tick has passed.
    bool Wait(std::chrono::milliseconds timeout);
    // Forgets the ticks that passed.
    void Drain();

private:
    [[maybe_unused]] std::chrono::milliseconds m_period;  // Windows counts its ticks; a timerfd keeps its own
    std::chrono::steady_clock::time_point m_nextTick;
    FileDescriptor m_timer;
};
