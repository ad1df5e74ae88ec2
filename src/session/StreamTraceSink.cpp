/*
 * Writes and flushes each text under one lock, so texts from several threads stay whole.
 */
#include "session/StreamTraceSink.h"

void StreamTraceSink::Write(std::string_view text)
{
    std::lock_guard lock(m_lock);
    std::fwrite(text.data(), 1, text.size(), m_stream);
    std::fflush(m_stream);
}
