/*
 * Collects trace text that arrives in pieces, cuts it at line feeds and emits each line that is
 * not blank as a "trace" event, under a lock.
 */
#include "cli/EventTraceSink.h"

#include "cli/ConsoleObserver.h"

EventTraceSink::~EventTraceSink()
{
    EmitLine(m_pending);
}

void EventTraceSink::Write(std::string_view text)
{
    std::lock_guard lock(m_lock);
    m_pending += text;
    for (std::size_t end; (end = m_pending.find('\n')) != std::string::npos;) {
        EmitLine(std::string_view(m_pending).substr(0, end));
        m_pending.erase(0, end + 1);
    }
}

void EventTraceSink::EmitLine(std::string_view line)
{
    const std::string text = TrimmedText(line);
    if (!text.empty())
        m_events.Emit({{"event", "trace"}, {"text", text}});
}
