#pragma once

#include <chrono>

// Every pause of the system goes through a clock, so that tests run on virtual time.
class Clock {
public:
    using Duration = std::chrono::milliseconds;
    using TimePoint = std::chrono::time_point<std::chrono::steady_clock, Duration>;

    virtual ~Clock() = default;
    virtual void Sleep(Duration duration) = 0;
    [[nodiscard]] virtual TimePoint Now() const = 0;
};

// Real time.
class SteadyClock final : public Clock {
public:
    void Sleep(Duration duration) override;
    [[nodiscard]] TimePoint Now() const override;
};
