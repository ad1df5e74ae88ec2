#pragma once

#include "FileDescriptor.h"

#include <mutex>
#include <string>

// The station's audit log: one line per unit, appended and flushed to disk before the call
// returns, so that a line once written survives a crash or a power loss. Shared by the units of
// a station; every call locks.
class AuditLog {
public:
    // Opens the file for appending, creating it and its folders when missing. 0 or errno.
    int Open(const std::string& path);
    // Appends the line (a line feed is added) and flushes it to disk; false with errno set when
    // it did not all get there.
    bool Append(const std::string& line);
    // Whether a line records the unit that started at `start` on `port` (an earlier station's
    // last line, written just before it ended).
    [[nodiscard]] bool Records(const std::string& port, const std::string& start) const;
    [[nodiscard]] const std::string& Path() const { return m_path; }

private:
    mutable std::mutex m_lock;
    FileDescriptor m_fd;
    std::string m_path;
};
