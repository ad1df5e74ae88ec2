/*
 * Watches for volumes that arrive and for volumes or disks that go away, through a window on a
 * thread of its own. The window procedure turns each matching notice into a DeviceEvent and calls
 * Queue, which stores it under m_lock and sets m_ready. The owner sleeps in Wait and calls
 * Dispatch, which runs the handler on the caller's thread, outside the lock. Once the thread is
 * started, the constructor waits for its report on whether the registrations succeeded.
 */
#include "platform/windows/WinDeviceMonitor.h"

#include <windows.h>
#include <dbt.h>

#include <cstring>

namespace {

constexpr const char* kWindowClass = "VedarerOvovDeviceMonitor";
// GUID_DEVINTERFACE_DISK and GUID_DEVINTERFACE_VOLUME.
constexpr GUID kDiskInterface = {0x53F56307, 0xB6BF, 0x11D0, {0x94, 0xF2, 0x00, 0xA0, 0xC9, 0x1E, 0xFB, 0x8B}};
constexpr GUID kVolumeInterface = {0x53F5630D, 0xB6BF, 0x11D0, {0x94, 0xF2, 0x00, 0xA0, 0xC9, 0x1E, 0xFB, 0x8B}};

bool SameGuid(const GUID& a, const GUID& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// A volume that appears is what detection waits for (its drive letter comes with it); a disk or a
// volume that goes away may be the target.
bool ToEvent(WPARAM change, const DEV_BROADCAST_HDR* header, DeviceEvent& event)
{
    // Other device types have a different layout behind the same header, so the cast below is
    // valid only after this check.
    if (header == nullptr || header->dbch_devicetype != DBT_DEVTYP_DEVICEINTERFACE)
        return false;
    const auto* device = reinterpret_cast<const DEV_BROADCAST_DEVICEINTERFACE_A*>(header);
    const bool volume = SameGuid(device->dbcc_classguid, kVolumeInterface);
    const bool disk = SameGuid(device->dbcc_classguid, kDiskInterface);
    if (change == DBT_DEVICEARRIVAL && volume)
        event.kind = DeviceEvent::Kind::Arrival;
    else if (change == DBT_DEVICEREMOVECOMPLETE && (volume || disk))
        event.kind = DeviceEvent::Kind::Removal;
    else
        return false;
    event.subsystem = volume ? "volume" : "disk";
    event.key = device->dbcc_name;
    return true;
}

LRESULT CALLBACK MonitorWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message != WM_DEVICECHANGE)
        return ::DefWindowProcA(window, message, wParam, lParam);
    // The pointer is null until Run has stored it, which happens only after the window exists.
    auto* monitor = reinterpret_cast<WinDeviceMonitor*>(::GetWindowLongPtrA(window, GWLP_USERDATA));
    DeviceEvent event;
    if (monitor != nullptr && ToEvent(wParam, reinterpret_cast<const DEV_BROADCAST_HDR*>(lParam), event))
        monitor->Queue(std::move(event));
    // TRUE also grants requests such as a query to remove a device, which a window could otherwise
    // deny.
    return TRUE;
}

HDEVNOTIFY RegisterFor(HWND window, const GUID& interfaceClass)
{
    DEV_BROADCAST_DEVICEINTERFACE_A filter{};
    filter.dbcc_size = sizeof filter;
    filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    filter.dbcc_classguid = interfaceClass;
    return ::RegisterDeviceNotificationA(window, &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
}

}  // namespace

// The event is manual-reset: it stays set from Queue until Dispatch clears it, so Wait returns at
// once while events are pending.
WinDeviceMonitor::WinDeviceMonitor(Handler handler)
    : m_handler(std::move(handler)), m_ready(::CreateEventA(nullptr, TRUE, FALSE, nullptr))
{
    // Without the event no thread is started, and Wait merely sleeps for its timeout.
    if (!m_ready.IsOpen())
        return;
    std::promise<bool> started;
    std::future<bool> result = started.get_future();
    m_thread = std::thread([this, &started] { Run(started); });
    // Blocks until Run sets the promise, a local of this constructor. Each way through Run must
    // therefore set it exactly once, or construction never finishes.
    m_watching = result.get();
}

WinDeviceMonitor::~WinDeviceMonitor()
{
    if (m_thread.joinable()) {
        ::PostThreadMessageA(m_threadId, WM_QUIT, 0, 0);
        m_thread.join();
    }
}

void WinDeviceMonitor::Run(std::promise<bool>& started)
{
    // Stored before the promise is set, so the constructing thread has the id by the time the
    // destructor needs it to post WM_QUIT.
    m_threadId = ::GetCurrentThreadId();
    const HINSTANCE instance = ::GetModuleHandleA(nullptr);
    WNDCLASSEXA windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = MonitorWindowProc;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = kWindowClass;
    // The class is not unregistered when a monitor ends, so a later one in the same process finds
    // it already there, which is no failure.
    if (!::RegisterClassExA(&windowClass) && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
        started.set_value(false);
        return;
    }
    // A message-only window gets no broadcast messages; the device notices reach it only through
    // the registrations below.
    const HWND window = ::CreateWindowExA(0, kWindowClass, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance, nullptr);
    if (window == nullptr) {
        started.set_value(false);
        return;
    }
    ::SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    const HDEVNOTIFY volumes = RegisterFor(window, kVolumeInterface);
    const HDEVNOTIFY disks = RegisterFor(window, kDiskInterface);
    // The message queue exists now: the destructor's WM_QUIT cannot get lost.
    started.set_value(volumes != nullptr && disks != nullptr);

    MSG message;
    // GetMessage gives 0 for WM_QUIT and -1 for an error, and both end the loop. After a failed
    // registration the thread still runs here until the destructor stops it.
    while (::GetMessageA(&message, nullptr, 0, 0) > 0) {
        ::TranslateMessage(&message);
        ::DispatchMessageA(&message);
    }
    if (volumes != nullptr)
        ::UnregisterDeviceNotification(volumes);
    if (disks != nullptr)
        ::UnregisterDeviceNotification(disks);
    ::DestroyWindow(window);
}

void WinDeviceMonitor::Queue(DeviceEvent event)
{
    std::lock_guard lock(m_lock);
    m_events.push_back(std::move(event));
    ::SetEvent(m_ready.Get());
}

bool WinDeviceMonitor::Wait(std::chrono::milliseconds timeout)
{
    if (!m_ready.IsOpen()) {
        ::Sleep(static_cast<DWORD>(timeout.count()));
        return false;
    }
    return ::WaitForSingleObject(m_ready.Get(), static_cast<DWORD>(timeout.count())) == WAIT_OBJECT_0;
}

void WinDeviceMonitor::Dispatch()
{
    std::deque<DeviceEvent> events;
    {
        // Swap and reset share one lock with Queue: a new event is either in this batch or sets
        // m_ready again after the reset. A reset outside the lock could wipe out the signal of an
        // event still waiting in the queue.
        std::lock_guard lock(m_lock);
        events.swap(m_events);
        ::ResetEvent(m_ready.Get());
    }
    for (const DeviceEvent& event : events)
        if (m_handler)
            m_handler(event);
}
