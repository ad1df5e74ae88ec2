/*
 * Passes scans, opens and monitoring on to the inner platform and reports the outcomes to the
 * recorder, which the opened transports share.
 */
#include "recording/RecordingPlatform.h"

#include "recording/RecordingTransport.h"

#include <cerrno>

RecordingPlatform::RecordingPlatform(DevicePlatform& inner, std::shared_ptr<Recorder> recorder)
    : m_inner(inner), m_recorder(std::move(recorder))
{
}

DeviceTree RecordingPlatform::Scan()
{
    DeviceTree tree = m_inner.Scan();
    m_recorder->Devices(tree);
    return tree;
}

DeviceHandle RecordingPlatform::OpenNode(const std::string& nodePath)
{
    DeviceHandle handle = m_inner.OpenNode(nodePath);
    if (!handle) {
        // Saved at once and put back afterwards, because recording may change errno before the
        // caller reads it.
        const int error = errno;
        m_recorder->OpenFailed(nodePath, error);
        errno = error;
        return nullptr;
    }
    return std::make_shared<RecordingTransport>(std::move(handle), nodePath, m_recorder);
}

std::unique_ptr<DeviceMonitor> RecordingPlatform::CreateMonitor(DeviceMonitor::Handler handler)
{
    // A transmitter that went away is on record where it went, not at the next scan.
    return m_inner.CreateMonitor([this, handler = std::move(handler)](const DeviceEvent& event) {
        // Recorded before the handler runs, so that commands the handler sends come after the
        // change that caused them.
        m_recorder->Devices(m_inner.Scan(), false);
        if (handler)
            handler(event);
    });
}
