/*
 * Listens to udev's hotplug events and passes the relevant ones to a handler. If any step of the
 * setup fails, m_monitor stays null and the object lives on without events: Fd gives -1, Wait
 * sleeps and Dispatch does nothing. Otherwise the owner waits on Fd or through Wait, then calls
 * Dispatch, which runs the handler on the calling thread.
 */
#include "platform/linux/UdevMonitor.h"

#include <poll.h>

#include <thread>

namespace {

bool IsReadable(int fd, int timeoutMs = 0)
{
    // A timeout of 0 only looks and does not block. An interrupted or failed poll counts as not
    // readable.
    pollfd request{fd, POLLIN, 0};
    return ::poll(&request, 1, timeoutMs) > 0 && (request.revents & POLLIN) != 0;
}

}  // namespace

UdevMonitor::UdevMonitor(Handler handler) : m_handler(std::move(handler)), m_context(udev_new())
{
    if (!m_context)
        return;
    // "udev" selects the events sent after the daemon has applied its rules, not the kernel's raw
    // ones.
    m_monitor.reset(udev_monitor_new_from_netlink(m_context.get(), "udev"));
    if (!m_monitor)
        return;
    const bool filtered =
        udev_monitor_filter_add_match_subsystem_devtype(m_monitor.get(), "scsi_generic", nullptr) >= 0 &&
        udev_monitor_filter_add_match_subsystem_devtype(m_monitor.get(), "block", "disk") >= 0;
    if (!filtered || udev_monitor_enable_receiving(m_monitor.get()) < 0)
        m_monitor.reset();
}

int UdevMonitor::Fd() const
{
    return m_monitor ? udev_monitor_get_fd(m_monitor.get()) : -1;
}

bool UdevMonitor::Wait(std::chrono::milliseconds timeout)
{
    if (!m_monitor) {
        // Sleeping the full time keeps a caller that loops on Wait from spinning.
        std::this_thread::sleep_for(timeout);
        return false;
    }
    return IsReadable(Fd(), static_cast<int>(timeout.count()));
}

void UdevMonitor::Dispatch()
{
    if (!m_monitor)
        return;
    // Receive only what is there: the socket need not be non-blocking.
    while (IsReadable(Fd())) {
        const UdevDevicePtr device(udev_monitor_receive_device(m_monitor.get()));
        if (!device)
            return;
        const std::string action = UdevText(udev_device_get_action(device.get()));
        const std::string subsystem = UdevText(udev_device_get_subsystem(device.get()));
        const auto kind = Classify(action, subsystem);
        if (!kind || !m_handler)
            continue;
        m_handler(DeviceEvent{*kind, subsystem, UdevText(udev_device_get_syspath(device.get())),
                              UdevText(udev_device_get_devnode(device.get()))});
    }
}

std::optional<DeviceEvent::Kind> UdevMonitor::Classify(std::string_view action, std::string_view subsystem)
{
    // The filter also lets an added disk through; "add" with "block" matches neither test and is
    // dropped.
    if (action == "add" && subsystem == "scsi_generic")
        return DeviceEvent::Kind::Arrival;
    if (action == "remove" && (subsystem == "scsi_generic" || subsystem == "block"))
        return DeviceEvent::Kind::Removal;
    return std::nullopt;
}
