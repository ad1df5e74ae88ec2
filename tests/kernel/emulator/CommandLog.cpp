/*
 * Writes printf-style lines, each with a time stamp, to a file it owns or to standard error.
 */
#include "tests/kernel/emulator/CommandLog.h"

#include <cstdarg>

void CommandLog::Closer::operator()(std::FILE* file) const
{
    std::fclose(file);
}

CommandLog::CommandLog(const std::string& path)
{
    if (path.empty()) {
        // m_owned stays empty here, so the destructor does not close standard error.
        m_file = stderr;
        return;
    }
    m_owned.reset(std::fopen(path.c_str(), "ae"));
    m_file = m_owned.get();
}

void CommandLog::Line(const char* format, ...)
{
    // The file could not be opened; lines are then dropped.
    if (!m_file)
        return;
    const std::chrono::duration<double> since = std::chrono::steady_clock::now() - m_start;
    std::fprintf(m_file, "%10.6f ", since.count());
    va_list arguments;
    va_start(arguments, format);
    std::vfprintf(m_file, format, arguments);
    va_end(arguments);
    std::fputc('\n', m_file);
    // Read while the emulator runs: every line is there at once.
    std::fflush(m_file);
}
