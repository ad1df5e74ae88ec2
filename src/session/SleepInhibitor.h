#pragma once

// Keeps the system from sleeping or shutting down while held. The platform supplies one (logind on
// Linux); without one, or when the system offers none, nothing is held and the work goes on.
class SleepInhibitor {
public:
    virtual ~SleepInhibitor() = default;
    // True when the system now holds off sleep and shutdown for us.
    virtual bool Acquire() = 0;
    virtual void Release() = 0;
};
