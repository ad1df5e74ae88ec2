#pragma once

#include "platform/DevicePlatform.h"

#include <atomic>

class TraceSink;
struct udev;

// The Linux devices: libudev for the tree and the hotplug events, SG_IO on the SCSI generic nodes.
// Every call uses a libudev context of its own, so that scans (on the detection worker) and the
// monitor (on the user-interface thread) share nothing.
class UdevDevicePlatform final : public DevicePlatform {
public:
    // `trace`, when given, hears once that no udev daemon runs.
    explicit UdevDevicePlatform(TraceSink* trace = nullptr) : m_trace(trace) {}

    [[nodiscard]] DeviceTree Scan() override;
    [[nodiscard]] DeviceHandle OpenNode(const std::string& nodePath) override;
    [[nodiscard]] std::unique_ptr<DeviceMonitor> CreateMonitor(DeviceMonitor::Handler handler) override;

private:
    // Whether udev's daemon runs and so will finish with every device it is told of.
    bool UdevDaemonRuns(udev* context);

    TraceSink* const m_trace;
    std::atomic<bool> m_toldNoDaemon{false};
};
