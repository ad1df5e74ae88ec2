#pragma once

#include "session/SleepInhibitor.h"

class TraceSink;

// Keeps Windows from sleeping while held: SetThreadExecutionState with ES_SYSTEM_REQUIRED on the
// thread that acquires it, which must be the thread that releases it (the device worker opens and
// closes the write window). Windows offers a console program no way to hold off a shutdown.
class ExecutionStateInhibitor final : public SleepInhibitor {
public:
    explicit ExecutionStateInhibitor(TraceSink& trace) : m_trace(trace) {}

    bool Acquire() override;
    void Release() override;
    [[nodiscard]] bool IsHeld() const { return m_held; }

private:
    TraceSink& m_trace;
    bool m_held = false;
};
