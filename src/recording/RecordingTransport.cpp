/*
 * Forwards each command to the inner transport and hands the outcome and the elapsed time to the
 * recorder.
 */
#include "recording/RecordingTransport.h"

#include <cerrno>

RecordingTransport::RecordingTransport(DeviceHandle inner, std::string node, std::shared_ptr<Recorder> recorder)
    : m_inner(std::move(inner)), m_node(std::move(node)), m_recorder(std::move(recorder))
{
}

bool RecordingTransport::Transfer(BootCommand& command)
{
    const Clock::TimePoint started = m_recorder->Time().Now();
    const bool completed = m_inner->Transfer(command);
    // Read before the clock or the recorder can change it.
    const int error = errno;
    m_recorder->Command(m_node, command, completed, error, m_recorder->Time().Now() - started);
    errno = error;  // the result line names it
    return completed;
}
