#pragma once

#include <chrono>
#include <optional>

// What a signal means now. Outside the flash write window everything stops at once; inside it,
// the first signal only warns, and a second one within five seconds stops anyway.
class InterruptPolicy {
public:
    enum class Verdict { StopNow, Warn, StopInsideWriteWindow };
    using TimePoint = std::chrono::steady_clock::time_point;
    static constexpr std::chrono::seconds kConfirmWithin{5};

    Verdict OnSignal(bool mayStopNow, TimePoint now);

private:
    std::optional<TimePoint> m_warnedAt;
};

inline constexpr const char* kWriteWindowSignalWarning =
    "The transmitter's firmware is being written: stopping now leaves it without working firmware "
    "until it is upgraded again. The upgrade goes on; send the signal again within 5 seconds to stop anyway.";
inline constexpr const char* kStoppedInsideWriteWindow =
    "Stopped while the firmware was being written: the transmitter is left without working firmware "
    "until it is upgraded again.";

// Exit status of a program stopped by the user inside the write window (as after SIGINT).
inline constexpr int kExitInterrupted = 130;
