/*
 * Passes platform requests on to the Windows modules: a scan goes through the configuration
 * manager calls owned here, while opening a node and creating a monitor use nothing stored in the
 * object.
 */
#include "platform/windows/WinDevicePlatform.h"

#include "platform/windows/ConfigManagerWin.h"
#include "platform/windows/PassThroughTransport.h"
#include "platform/windows/WinDeviceMonitor.h"
#include "platform/windows/WindowsDeviceTree.h"

WinDevicePlatform::WinDevicePlatform() : WinDevicePlatform(std::make_unique<ConfigManagerWin>()) {}

// `api` must not be null, since Scan() dereferences it.
WinDevicePlatform::WinDevicePlatform(std::unique_ptr<ConfigManagerApi> api) : m_api(std::move(api)) {}

DeviceTree WinDevicePlatform::Scan()
{
    return BuildWindowsDeviceTree(*m_api);
}

DeviceHandle WinDevicePlatform::OpenNode(const std::string& nodePath)
{
    return PassThroughTransport::Open(nodePath);
}

std::unique_ptr<DeviceMonitor> WinDevicePlatform::CreateMonitor(DeviceMonitor::Handler handler)
{
    return std::make_unique<WinDeviceMonitor>(std::move(handler));
}
