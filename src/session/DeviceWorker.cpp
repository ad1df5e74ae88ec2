#include "session/DeviceWorker.h"

#include <algorithm>
#include <future>

DeviceWorker::DeviceWorker() : m_thread([this] { Loop(); }) {}

DeviceWorker::~DeviceWorker()
{
    Stop();
}

bool DeviceWorker::Post(Job job, std::string_view key)
{
    {
        std::lock_guard lock(m_lock);
        if (m_stopping)
            return false;
        if (!key.empty() &&
            std::any_of(m_queue.begin(), m_queue.end(), [key](const Entry& entry) { return entry.key == key; }))
            return false;
        m_queue.push_back(Entry{std::move(job), std::string(key)});
    }
    m_changed.notify_all();
    return true;
}

namespace {

// Tells the caller of Run whether its job ran: a job dropped by Stop is destroyed without running,
// and the report it owned says so then.
class RunReport {
public:
    std::future<bool> Future() { return m_promise.get_future(); }
    void Ran()
    {
        m_ran = true;
        m_promise.set_value(true);
    }
    ~RunReport()
    {
        if (!m_ran)
            m_promise.set_value(false);
    }

private:
    std::promise<bool> m_promise;
    bool m_ran = false;
};

}  // namespace

bool DeviceWorker::Run(const Job& job)
{
    if (IsWorkerThread()) {
        job();
        return true;
    }
    auto report = std::make_shared<RunReport>();
    std::future<bool> ran = report->Future();
    if (!Post([&job, report] {
            job();
            report->Ran();
        }))
        return false;
    report.reset();  // the queued job holds the last reference now
    return ran.get();
}

void DeviceWorker::WaitUntilIdle()
{
    std::unique_lock lock(m_lock);
    m_changed.wait(lock, [this] { return m_queue.empty() && !m_running; });
}

bool DeviceWorker::IsIdle() const
{
    std::lock_guard lock(m_lock);
    return m_queue.empty() && !m_running;
}

bool DeviceWorker::IsWorkerThread() const
{
    return std::this_thread::get_id() == m_thread.get_id();
}

bool DeviceWorker::IsWaiting(std::string_view key) const
{
    std::lock_guard lock(m_lock);
    return std::any_of(m_queue.begin(), m_queue.end(), [key](const Entry& entry) { return entry.key == key; });
}

void DeviceWorker::Stop()
{
    std::deque<Entry> dropped;
    {
        std::lock_guard lock(m_lock);
        m_stopping = true;
        dropped.swap(m_queue);
    }
    m_changed.notify_all();
    dropped.clear();  // outside the lock: a dropped job's captures may report that it never ran
    if (m_thread.joinable())
        m_thread.join();
}

void DeviceWorker::Loop()
{
    std::unique_lock lock(m_lock);
    for (;;) {
        m_changed.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
        if (m_queue.empty())
            return;  // stopping, and nothing left
        Entry entry = std::move(m_queue.front());
        m_queue.pop_front();
        m_running = true;
        lock.unlock();
        entry.job();
        entry = Entry{};  // the job's captures end here, outside the lock
        lock.lock();
        m_running = false;
        m_changed.notify_all();
    }
}
