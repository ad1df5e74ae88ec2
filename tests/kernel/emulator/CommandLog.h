#pragma once

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

// The emulator's account of what happened, one line each, with the seconds since it started:
// every SCSI command, plugs and unplugs, control requests. A test reads it live and prints it
// when it fails.
class CommandLog {
public:
    // Appends to the file; standard error when the path is empty.
    explicit CommandLog(const std::string& path);
    [[gnu::format(printf, 2, 3)]] void Line(const char* format, ...);
    [[nodiscard]] bool IsOpen() const { return m_file != nullptr; }

private:
    struct Closer {
        void operator()(std::FILE* file) const;
    };
    std::unique_ptr<std::FILE, Closer> m_owned;
    std::FILE* m_file = nullptr;
    std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
};
