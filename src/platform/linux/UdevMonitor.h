#pragma once

#include "platform/DeviceMonitor.h"
#include "platform/linux/UdevHandles.h"

#include <optional>

// Hotplug through libudev: SCSI generic nodes that appear (arrival) and SCSI generic nodes and
// disks that go away (removal). A disk that appears is not reported: its SCSI generic node follows,
// and only once udev has handled that node may the user open it.
class UdevMonitor final : public DeviceMonitor {
public:
    explicit UdevMonitor(Handler handler);
    [[nodiscard]] int Fd() const override;
    bool Wait(std::chrono::milliseconds timeout) override;
    void Dispatch() override;

    // The event a device with this action and subsystem makes, if any.
    static std::optional<DeviceEvent::Kind> Classify(std::string_view action, std::string_view subsystem);

private:
    Handler m_handler;
    UdevPtr m_context;
    UdevMonitorPtr m_monitor;
};
