#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

// The one thread that talks to the transmitter. Jobs run one at a time, in the order they were
// posted, each to its end: nothing can fall between two commands of one job, whichever thread
// asked for it. A job is one whole operation (a detection, an upgrade, a version read...).
class DeviceWorker {
public:
    using Job = std::function<void()>;

    DeviceWorker();
    // Drops the jobs that have not started and waits for the running one.
    ~DeviceWorker();
    DeviceWorker(const DeviceWorker&) = delete;
    DeviceWorker& operator=(const DeviceWorker&) = delete;

    // Queues a job. A job with a key is dropped when a job with the same key is already waiting:
    // it would only repeat it. False when the job was not queued (a duplicate, or stopped).
    bool Post(Job job, std::string_view key = {});
    // Runs a job on the worker and waits for it to end; on the worker itself it runs in place
    // (the job that calls it is already the one running). False when stopped before it ran.
    bool Run(const Job& job);
    // Waits until no job waits or runs. Never call it from the worker.
    void WaitUntilIdle();
    [[nodiscard]] bool IsIdle() const;
    [[nodiscard]] bool IsWorkerThread() const;
    // Whether a job with this key is waiting.
    [[nodiscard]] bool IsWaiting(std::string_view key) const;
    // Drops the waiting jobs, lets the running one end and ends the thread; later posts are refused.
    void Stop();

private:
    struct Entry {
        Job job;
        std::string key;
    };
    void Loop();

    mutable std::mutex m_lock;
    std::condition_variable m_changed;
    std::deque<Entry> m_queue;
    bool m_running = false;  // a job is running now
    bool m_stopping = false;
    std::thread m_thread;  // last member: started once everything above exists
};
