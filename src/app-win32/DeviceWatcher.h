#pragma once

#include <windows.h>

#include <condition_variable>
#include <mutex>
#include <thread>

class DeviceMonitor;

// Carries the device monitor's events to the window: a thread waits on the monitor and posts
// `message` to the window when events wait; it waits again once the window has dispatched them
// (Acknowledge), so that one batch is posted once.
class DeviceWatcher {
public:
    DeviceWatcher(DeviceMonitor& monitor, HWND window, UINT message);
    ~DeviceWatcher();
    DeviceWatcher(const DeviceWatcher&) = delete;
    DeviceWatcher& operator=(const DeviceWatcher&) = delete;

    // On the window's thread, after the monitor's Dispatch().
    void Acknowledge();

private:
    void Run();

    DeviceMonitor& m_monitor;
    HWND m_window;
    UINT m_message;
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_posted = false;
    bool m_stopping = false;
    std::thread m_thread;  // last: started once everything above exists
};
