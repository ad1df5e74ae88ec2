#pragma once

#include "FileDescriptor.h"

#include <chrono>
#include <functional>
#include <optional>

// SIGINT, SIGTERM and SIGHUP for ovov: blocked in every thread and read from a descriptor, so that
// the main thread decides what they mean while it waits; nothing runs inside a signal handler.
// Windows (InterruptSignalsWin.cpp): Ctrl-C (SIGINT), Ctrl-Break (SIGBREAK) and the console's
// close, log-off or shutdown (SIGTERM) reach a console control handler, which runs on a thread of
// its own and hands them to the answer set with SetAnswer() there.
class InterruptSignals {
public:
    // Blocks the three signals in the calling thread and every thread it starts afterwards; call
    // it first thing in main, before any thread exists. Windows: installs the control handler.
    static void BlockInThisProcess();

    InterruptSignals();
    ~InterruptSignals();
    InterruptSignals(const InterruptSignals&) = delete;
    InterruptSignals& operator=(const InterruptSignals&) = delete;

    // Readable while a signal is pending (-1 on Windows).
    [[nodiscard]] int Fd() const { return m_fd.Get(); }
    // The pending signal, if any.
    [[nodiscard]] std::optional<int> Take();
    // Windows: what every interrupt is handed to, on the control handler's thread, one at a time;
    // none (the default) ends the process as the console would.
    void SetAnswer(std::function<void(int signal)> answer);
    // Ends the process as the signal would have without us: its default action.
    [[noreturn]] static void DieOf(int signal);

private:
    FileDescriptor m_fd;
};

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
