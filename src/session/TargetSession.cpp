#include "TargetSession.h"

#include "ControlIds.h"

#include <algorithm>

int g_nExitCode = -1;

TargetSession::TargetSession(ControlMap& controls, TraceSink& trace, Clock& clock)
    : m_controls(controls), m_trace(trace), m_clock(clock)
{
}

TargetSession::~TargetSession()
{
    WaitForWorkers();
}

DeviceHandle TargetSession::Device() const
{
    return DeviceAt(0);
}

DeviceHandle TargetSession::DeviceAt(std::size_t index) const
{
    std::lock_guard lock(m_deviceLock);
    return index < m_hDevice.size() ? m_hDevice[index] : DeviceHandle{};
}

void TargetSession::SetDeviceAt(std::size_t index, DeviceHandle handle)
{
    std::lock_guard lock(m_deviceLock);
    if (index < m_hDevice.size())
        m_hDevice[index] = std::move(handle);
}

void TargetSession::ClearDevices()
{
    std::lock_guard lock(m_deviceLock);
    m_hDevice.fill(DeviceHandle{});
}

FilePaths TargetSession::CopyPaths() const
{
    std::lock_guard lock(m_pathLock);
    return m_paths;
}

void TargetSession::SetCodeFile(std::string path, std::string name)
{
    std::lock_guard lock(m_pathLock);
    m_paths.codePath = std::move(path);
    m_paths.codeName = std::move(name);
}

void TargetSession::SetDataFile(std::string path, std::string name)
{
    std::lock_guard lock(m_pathLock);
    m_paths.dataPath = std::move(path);
    m_paths.dataName = std::move(name);
}

TargetSession::DeviceClaim TargetSession::ClaimDevice()
{
    return DeviceClaim(m_claimLock);
}

TargetSession::DeviceClaim TargetSession::TryClaimDevice()
{
    return DeviceClaim(m_claimLock, std::try_to_lock);
}

void TargetSession::SetLoaderFile(std::string path)
{
    std::lock_guard lock(m_pathLock);
    m_paths.loaderPath = std::move(path);
}

void TargetSession::EnableOperationControls(bool enable)
{
    m_controls.Enable(ctl::kMode, enable);
    m_controls.AcceptFiles(enable);
    if (m_controls.IsChecked(ctl::kCodeSelected))
        m_controls.Enable(ctl::kCodeButton, enable);
    if (m_controls.IsChecked(ctl::kDataSelected))
        m_controls.Enable(ctl::kDataButton, enable);
}

void TargetSession::StartWorker(std::function<void()> work)
{
    std::lock_guard lock(m_workerLock);
    JoinEndedWorkers();
    auto ended = std::make_shared<std::atomic<bool>>(false);
    std::thread thread([work = std::move(work), ended] {
        work();
        ended->store(true);
    });
    m_workers.push_back(Worker{std::move(thread), std::move(ended)});
}

void TargetSession::JoinEndedWorkers()
{
    std::erase_if(m_workers, [](Worker& worker) {
        if (!worker.ended->load())
            return false;
        worker.thread.join();
        return true;
    });
}

bool TargetSession::HasRunningWorkers()
{
    std::lock_guard lock(m_workerLock);
    return std::any_of(m_workers.begin(), m_workers.end(),
                       [](const Worker& worker) { return !worker.ended->load(); });
}

void TargetSession::WaitForWorkers()
{
    // A worker may start another one (the loader upgrade re-detects), so drain until none is left.
    for (;;) {
        std::vector<Worker> workers;
        {
            std::lock_guard lock(m_workerLock);
            workers.swap(m_workers);
        }
        if (workers.empty())
            return;
        for (auto& worker : workers) {
            if (worker.thread.get_id() == std::this_thread::get_id())
                worker.thread.detach();  // called from a worker: it cannot wait for itself
            else
                worker.thread.join();
        }
    }
}
