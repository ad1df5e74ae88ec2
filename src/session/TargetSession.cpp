/*
 * Holds what a session's threads share and hands its jobs to the device worker. Device handles and
 * file paths have a lock each and are returned by value, so a caller works on its own copy while
 * another thread sets new ones. The job methods pass straight through to m_worker, which the
 * destructor stops first.
 */
#include "session/TargetSession.h"


std::atomic<int> g_nExitCode{-1};

TargetSession::TargetSession(OperationObserver& observer, TraceSink& trace, Clock& clock)
    : m_observer(observer), m_shown(observer), m_trace(trace), m_clock(clock)
{
}

TargetSession::~TargetSession()
{
    // Done before any member is destroyed, so the running job ends while the session it may use is
    // still whole.
    StopJobs();
}

DeviceHandle TargetSession::Device() const
{
    return DeviceAt(0);
}

DeviceHandle TargetSession::DeviceAt(std::size_t index) const
{
    std::lock_guard lock(m_deviceLock);
    // An index past the array gives a default handle instead of reading out of bounds.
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
    // Path and name change under one lock, so CopyPaths never pairs a new path with the old name.
    m_paths.codePath = std::move(path);
    m_paths.codeName = std::move(name);
}

void TargetSession::SetDataFile(std::string path, std::string name)
{
    std::lock_guard lock(m_pathLock);
    m_paths.dataPath = std::move(path);
    m_paths.dataName = std::move(name);
}

void TargetSession::SetLoaderFile(std::string path)
{
    std::lock_guard lock(m_pathLock);
    m_paths.loaderPath = std::move(path);
}

void TargetSession::EnableOperationControls(bool enable)
{
    m_observer.InputsLocked(!enable);
}

bool TargetSession::PostJob(DeviceWorker::Job job, std::string_view key)
{
    return m_worker.Post(std::move(job), key);
}

bool TargetSession::RunJob(const DeviceWorker::Job& job)
{
    return m_worker.Run(job);
}

// Not from a job: it would wait for itself to end.
void TargetSession::WaitForJobs()
{
    m_worker.WaitUntilIdle();
}

bool TargetSession::HasPendingJobs() const
{
    // Counts the job running now as well as those waiting, whereas IsJobWaiting sees only the
    // queue.
    return !m_worker.IsIdle();
}

bool TargetSession::IsJobWaiting(std::string_view key) const
{
    return m_worker.IsWaiting(key);
}

bool TargetSession::OnDeviceWorker() const
{
    return m_worker.IsWorkerThread();
}

void TargetSession::StopJobs()
{
    m_worker.Stop();
}
