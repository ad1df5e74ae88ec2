#pragma once

#include "platform/DevicePlatform.h"
#include "recording/Recorder.h"

#include <memory>

// The system's devices with a recording of what the program met: the transmitters every scan
// shows (arrivals and removals; a monitor's event looks again at once), the nodes that would not
// open, and every command on a node it opened.
class RecordingPlatform final : public DevicePlatform {
public:
    RecordingPlatform(DevicePlatform& inner, std::shared_ptr<Recorder> recorder);

    [[nodiscard]] DeviceTree Scan() override;
    [[nodiscard]] DeviceHandle OpenNode(const std::string& nodePath) override;
    [[nodiscard]] std::unique_ptr<DeviceMonitor> CreateMonitor(DeviceMonitor::Handler handler) override;

    [[nodiscard]] Recorder& Recording() { return *m_recorder; }

private:
    DevicePlatform& m_inner;
    std::shared_ptr<Recorder> m_recorder;
};
