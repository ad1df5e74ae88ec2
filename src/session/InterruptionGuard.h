#pragma once

#include <atomic>

class SleepInhibitor;

// Knows whether stopping now would harm the transmitter: from the first command that erases or
// writes its flash until the operation that did so has ended (its last read-back comparison
// included). Operations open the write window right before their first erase; the outermost
// operation closes it when it ends, on every way out. Front ends only ask MayStopNow() and show the
// answer. While the window is open, the inhibitor holds off the system's sleep and shutdown.
//
// Opened and closed on the device worker; MayStopNow() may be asked from any thread.
class InterruptionGuard {
public:
    explicit InterruptionGuard(SleepInhibitor* inhibitor = nullptr) : m_inhibitor(inhibitor) {}
    ~InterruptionGuard() { CloseWriteWindow(); }
    InterruptionGuard(const InterruptionGuard&) = delete;
    InterruptionGuard& operator=(const InterruptionGuard&) = delete;

    // Only while no window is open.
    void SetInhibitor(SleepInhibitor* inhibitor) { m_inhibitor = inhibitor; }

    // Before a command that changes the flash; the window stays open until CloseWriteWindow.
    // False, and no window, once a stop was asked for while none was open: the operation then ends
    // without changing the flash. A window already open stays open (stopping would harm more).
    [[nodiscard]] bool OpenWriteWindow();
    void CloseWriteWindow();
    [[nodiscard]] bool MayStopNow() const { return !m_writing; }
    // The front end is ending (its window closed, a signal): no new write window opens. Any thread.
    void RequestStop() { m_stopRequested = true; }
    [[nodiscard]] bool StopRequested() const { return m_stopRequested; }

private:
    SleepInhibitor* m_inhibitor;
    std::atomic<bool> m_writing{false};
    std::atomic<bool> m_stopRequested{false};
    bool m_inhibited = false;  // device worker only
};

// The sentences a front end shows while the window is open.
inline constexpr const char* kStopWhileWritingQuestion =
    "The transmitter's firmware is being written. Stopping now leaves it without working firmware "
    "until it is upgraded again. Stop anyway?";

// How an operation that was stopped before its first erase names its end.
inline constexpr const char* kStoppedBeforeWriting = "Stopped before anything was written: the program is ending.";
