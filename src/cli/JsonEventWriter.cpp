/*
 * Builds each line before taking the lock, then writes and flushes it under it.
 */
#include "cli/JsonEventWriter.h"

void JsonEventWriter::Emit(const JsonObject& event)
{
    const std::string line = JsonLine(event) + "\n";
    std::lock_guard lock(m_lock);
    std::fwrite(line.data(), 1, line.size(), m_stream);
    std::fflush(m_stream);
}
