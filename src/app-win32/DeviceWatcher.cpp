/*
 * A background thread turns waiting monitor events into window messages, with at most one
 * unacknowledged. Run sleeps while m_posted is set and Acknowledge clears it; m_lock guards both
 * flags.
 */
#include "app-win32/DeviceWatcher.h"

#include "platform/DeviceMonitor.h"

#include <chrono>

namespace {

// How long one wait on the monitor lasts before the thread looks whether it is to stop.
constexpr std::chrono::milliseconds kWaitSlice{250};

}  // namespace

DeviceWatcher::DeviceWatcher(DeviceMonitor& monitor, HWND window, UINT message)
    : m_monitor(monitor), m_window(window), m_message(message), m_thread([this] { Run(); })
{
}

DeviceWatcher::~DeviceWatcher()
{
    {
        std::lock_guard lock(m_lock);
        m_stopping = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

void DeviceWatcher::Acknowledge()
{
    {
        std::lock_guard lock(m_lock);
        m_posted = false;
    }
    m_changed.notify_all();
}

void DeviceWatcher::Run()
{
    for (;;) {
        {
            std::unique_lock lock(m_lock);
            m_changed.wait(lock, [this] { return m_stopping || !m_posted; });
            if (m_stopping)
                return;
        }
        // Waits without the lock, so that Acknowledge and the destructor are not held up
        // meanwhile.
        if (!m_monitor.Wait(kWaitSlice))
            continue;
        std::lock_guard lock(m_lock);
        if (m_stopping)
            return;
        // A failed post leaves m_posted false, so the loop tries again instead of waiting for an
        // acknowledgement.
        m_posted = ::PostMessageW(m_window, m_message, 0, 0) != 0;
    }
}
