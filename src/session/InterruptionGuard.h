#pragma once

#include <atomic>
#include <functional>
#include <utility>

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
    ~InterruptionGuard()
    {
        m_onClosed = nullptr;  // whoever listened may be going away too
        CloseWriteWindow();
    }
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
    // Called on the device worker right after a window closes, so a front end can take back a
    // question about stopping that no longer has a reason. Set while no operation runs.
    void OnWindowClosed(std::function<void()> listener) { m_onClosed = std::move(listener); }

private:
    SleepInhibitor* m_inhibitor;
    std::atomic<bool> m_writing{false};
    std::atomic<bool> m_stopRequested{false};
    bool m_inhibited = false;  // device worker only
    std::function<void()> m_onClosed;
};

// The sentences a front end shows while the window is open.
inline constexpr const char* kStopWhileWritingQuestion =
    "The transmitter's firmware is being written. Stopping now leaves it without working firmware "
    "until it is upgraded again. Stop anyway?";

// How an operation that was stopped before its first erase names its end.
inline constexpr const char* kStoppedBeforeWriting = "Stopped before anything was written: the program is ending.";
