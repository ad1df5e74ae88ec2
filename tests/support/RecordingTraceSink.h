/*
 * Collects the trace text written to it under a mutex and hands back copies, so a test can read
 * while other threads still write.
 */
#pragma once

#include "boot/TraceSink.h"

#include <mutex>
#include <string>
#include <vector>

// Keeps every trace line for inspection.
class RecordingTraceSink final : public TraceSink {
public:
    void Write(std::string_view text) override
    {
        std::lock_guard lock(m_lock);
        m_lines.emplace_back(text);
    }
    [[nodiscard]] std::vector<std::string> Lines() const
    {
        std::lock_guard lock(m_lock);
        return m_lines;
    }
    [[nodiscard]] std::string All() const
    {
        std::lock_guard lock(m_lock);
        std::string all;
        // Joined without a separator: "a" and "b" give "ab", so line breaks appear only where the
        // writer put them.
        for (const auto& line : m_lines)
            all += line;
        return all;
    }
    void Clear()
    {
        std::lock_guard lock(m_lock);
        m_lines.clear();
    }

private:
    mutable std::mutex m_lock;
    std::vector<std::string> m_lines;
};
