/*
 * Waits with poll on two descriptors at once, the awaited one and that of the signals, so that the
 * main thread can answer interrupts while a job or hotplug events are pending. The end of a job
 * becomes readable through an eventfd that the worker writes to.
 */
#include "cli/MainThreadWait.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

MainThreadWait::MainThreadWait(InterruptSignals* signals, Answer answer)
    : m_signals(signals), m_answer(std::move(answer))
{
}

MainThreadWait::~MainThreadWait() = default;

void MainThreadWait::RunJob(TargetSession& session, const std::function<void()>& job)
{
    if (m_signals == nullptr) {
        session.RunJob(job);
        return;
    }
    const FileDescriptor ended(::eventfd(0, EFD_CLOEXEC));
    const int endedFd = ended.Get();
    if (!session.PostJob([&job, endedFd] {
            job();
            const std::uint64_t one = 1;
            [[maybe_unused]] const ssize_t written = ::write(endedFd, &one, sizeof one);
        }))
        return;
    // poll can also fail, for example with EINTR, so the wait repeats: returning early would close
    // the eventfd and drop `job` while the worker still uses them.
    while (!WaitReadable(endedFd, -1)) {}
    std::uint64_t count = 0;
    [[maybe_unused]] const ssize_t read = ::read(endedFd, &count, sizeof count);  // what the job said last
}

bool MainThreadWait::WaitForEvents(DeviceMonitor& monitor, std::chrono::milliseconds timeout)
{
    return WaitReadable(monitor.Fd(), static_cast<int>(timeout.count()));
}

bool MainThreadWait::WaitReadable(int fd, int timeoutMs)
{
    // poll skips a negative descriptor, so without signals only `fd` is watched.
    pollfd waiting[2] = {{fd, POLLIN, 0}, {m_signals != nullptr ? m_signals->Fd() : -1, POLLIN, 0}};
    for (;;) {
        if (::poll(waiting, 2, timeoutMs) <= 0)
            return false;
        if ((waiting[1].revents & POLLIN) != 0)
            if (const std::optional<int> signal = m_signals->Take())
                m_answer(*signal);
        if (fd >= 0 && (waiting[0].revents & POLLIN) != 0)
            return true;
    }
}
