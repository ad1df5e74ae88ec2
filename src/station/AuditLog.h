#pragma once

#include "platform/FileDescriptor.h"

#include <functional>
#include <mutex>
#include <string>

#include <nlohmann/json_fwd.hpp>

// The station's audit log: one line per unit, appended and flushed to disk before the call
// returns, so that a line once written survives a crash or a power loss. A line torn by a crash
// or a full disk stays as it is; the next one starts on a line of its own. Shared by the units of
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
    // Whether a unit that burnt `serial` ended well with the image whose SHA-256 is `sha256`.
    [[nodiscard]] bool RecordsDone(const std::string& serial, const std::string& sha256) const;
    [[nodiscard]] const std::string& Path() const { return m_path; }
    // Every line that is a JSON object, in order, until `visit` returns true (found); lines that
    // are none (torn by a crash) are passed over, never taken for a unit.
    bool FindLine(const std::function<bool(const nlohmann::json&)>& visit) const;
    // The same, with each line's number in the file (from 1).
    bool FindNumberedLine(const std::function<bool(const nlohmann::json&, std::size_t number)>& visit) const;

private:
    // Whether the file's last byte ends a line (true for an empty file).
    bool EndsWithLineFeed() const;

    mutable std::mutex m_lock;
    FileDescriptor m_fd;
    std::string m_path;
};
