#pragma once

#include "platform/FileDescriptor.h"
#include "session/SleepInhibitor.h"

class TraceSink;

// Holds off the system's sleep and shutdown through logind on the system bus (an inhibitor lock
// "sleep:shutdown:handle-lid-switch", mode "block": logind suspends on a closed lid despite a
// sleep lock unless the lid switch is held too), for as long as the descriptor logind hands out
// stays open.
// Without a system bus or logind it holds nothing and says so in one trace line.
class LogindInhibitor final : public SleepInhibitor {
public:
    explicit LogindInhibitor(TraceSink& trace) : m_trace(trace) {}

    bool Acquire() override;
    void Release() override;
    [[nodiscard]] bool IsHeld() const { return m_lock.IsOpen(); }

    static constexpr const char* kWhat = "sleep:shutdown:handle-lid-switch";
    static constexpr const char* kWho = "Vedarer Ovov";
    static constexpr const char* kWhy = "Writing the transmitter's firmware";
    static constexpr const char* kMode = "block";

private:
    TraceSink& m_trace;
    FileDescriptor m_lock;
};
