#pragma once

#include "session/TargetSession.h"

#include <future>

// Keeps the session's device worker busy with a job of its own until released, as a long
// operation does: whatever is posted meanwhile waits behind it.
class JobBlocker {
public:
    explicit JobBlocker(TargetSession& session) : m_session(session)
    {
        std::promise<void> started;
        std::future<void> running = started.get_future();
        m_session.PostJob([&started, release = m_release.get_future().share()] {
            started.set_value();
            release.wait();
        });
        running.wait();
    }
    ~JobBlocker() { Release(); }
    JobBlocker(const JobBlocker&) = delete;
    JobBlocker& operator=(const JobBlocker&) = delete;

    // Lets the blocking job end and waits until every job posted meanwhile has run.
    void Release()
    {
        if (Open())
            m_session.WaitForJobs();
    }
    // Lets the blocking job end without waiting (a user-interface thread must keep serving the jobs
    // that follow); false when already open.
    bool Open()
    {
        if (m_released)
            return false;
        m_released = true;
        m_release.set_value();
        return true;
    }

private:
    TargetSession& m_session;
    std::promise<void> m_release;
    bool m_released = false;
};
