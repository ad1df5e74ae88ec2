#pragma once

#include "platform/DeviceMonitor.h"
#include "platform/InterruptSignals.h"
#include "session/TargetSession.h"

#include <chrono>
#include <functional>

// How ovov's main thread waits — for a job on the device worker to end, or for hotplug events —
// while interrupts are answered. Linux: the signal descriptor is polled beside what it waits for,
// and the main thread answers. Windows (MainThreadWaitWin.cpp): the console control handler's
// thread answers at once, and the main thread only waits.
class MainThreadWait {
public:
    using Answer = std::function<void(int signal)>;

    // Without signals nothing is answered: the waits only wait.
    MainThreadWait(InterruptSignals* signals, Answer answer);
    ~MainThreadWait();
    MainThreadWait(const MainThreadWait&) = delete;
    MainThreadWait& operator=(const MainThreadWait&) = delete;

    // Posts the job to the session's device worker and returns once it has run; at once when the
    // session takes no job.
    void RunJob(TargetSession& session, const std::function<void()>& job);
    // True when the monitor has events for Dispatch() before `timeout` has passed.
    bool WaitForEvents(DeviceMonitor& monitor, std::chrono::milliseconds timeout);

private:
    // Waits until `fd` can be read, answering signals meanwhile; false after `timeoutMs` (-1: no limit).
    bool WaitReadable(int fd, int timeoutMs);

    InterruptSignals* m_signals;
    Answer m_answer;
};
