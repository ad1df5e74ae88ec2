/*
 * Records what an operation reports, under one lock: each step replaces the one before, while
 * messages, questions and warnings pile up in one list in order of arrival.
 */
#include "fuzz/support/FuzzObserver.h"

#include "fuzz/support/Property.h"

void FuzzObserver::Step(std::string_view text)
{
    std::lock_guard lock(m_lock);
    m_step = std::string(text);
}

void FuzzObserver::Progress(int percent)
{
    Require(percent >= 0 && percent <= 100, "the progress bar stays within 0 to 100", std::to_string(percent));
}

void FuzzObserver::Message(std::string_view text)
{
    std::lock_guard lock(m_lock);
    m_messages.emplace_back(text);
}

bool FuzzObserver::Ask(std::string_view text)
{
    {
        std::lock_guard lock(m_lock);
        m_messages.emplace_back(text);
    }
    // The lock is released by now, so an answer that reads Messages() or LastStep() does not block
    // on its own thread.
    return m_answer ? m_answer() : true;
}

void FuzzObserver::Warning(std::string_view title, std::string_view text)
{
    std::lock_guard lock(m_lock);
    m_messages.push_back(std::string(title) + ": " + std::string(text));
}

std::vector<std::string> FuzzObserver::Messages() const
{
    std::lock_guard lock(m_lock);
    return m_messages;
}

std::string FuzzObserver::LastStep() const
{
    std::lock_guard lock(m_lock);
    return m_step;
}
