#pragma once

#include "platform/DeviceMonitor.h"
#include "platform/windows/WinHandle.h"

#include <deque>
#include <future>
#include <mutex>
#include <thread>

// Hotplug on Windows: a message-only window on a thread of its own, registered for the arrival and
// removal of disks and volumes (RegisterDeviceNotification). Its window procedure only queues the
// events and signals an event object; Wait() waits on that, Dispatch() hands the queue to the
// handler on the calling thread.
class WinDeviceMonitor final : public DeviceMonitor {
public:
    explicit WinDeviceMonitor(Handler handler);
    ~WinDeviceMonitor() override;
    WinDeviceMonitor(const WinDeviceMonitor&) = delete;
    WinDeviceMonitor& operator=(const WinDeviceMonitor&) = delete;

    [[nodiscard]] int Fd() const override { return -1; }
    bool Wait(std::chrono::milliseconds timeout) override;
    void Dispatch() override;

    // Whether the window and its registrations were set up.
    [[nodiscard]] bool IsWatching() const { return m_watching; }

    // The window procedure's way in (on the monitor's thread).
    void Queue(DeviceEvent event);

private:
    void Run(std::promise<bool>& started);

    Handler m_handler;
    WinHandle m_ready;  // signalled while events wait
    std::mutex m_lock;
    std::deque<DeviceEvent> m_events;  // guarded by m_lock
    std::thread m_thread;
    unsigned long m_threadId = 0;
    bool m_watching = false;
};
