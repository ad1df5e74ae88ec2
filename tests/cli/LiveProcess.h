#pragma once

#include "tests/cli/ExecInFolder.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

// A program that runs while the test watches its standard output line by line and sends it
// signals; standard input is /dev/null, standard error goes to a file read at the end.
class LiveProcess {
public:
    LiveProcess(const std::string& program, const std::vector<std::string>& args, const std::string& folder)
    {
        int out[2];
        // Only the program's standard output stays open in it: the reading end must not, or the
        // pipe would never break when the test stops reading.
        if (::pipe2(out, O_CLOEXEC) != 0)
            return;
        char errName[] = "/tmp/ovov-live-err-XXXXXX";
        m_errFd = ::mkstemp(errName);
        ::unlink(errName);
        m_pid = ::fork();
        if (m_pid == 0)
            ExecInFolder(program, args, folder, out[1], m_errFd);
        ::close(out[1]);
        m_outFd = out[0];
    }
    ~LiveProcess()
    {
        if (m_pid > 0 && !m_waited) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        if (m_outFd >= 0)
            ::close(m_outFd);
        if (m_errFd >= 0)
            ::close(m_errFd);
    }
    LiveProcess(const LiveProcess&) = delete;
    LiveProcess& operator=(const LiveProcess&) = delete;

    // The next line of standard output; none when the program closed it or nothing came within
    // the (generous) limit.
    std::optional<std::string> NextLine(std::chrono::seconds limit = std::chrono::seconds(60))
    {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        for (;;) {
            if (const auto end = m_buffer.find('\n'); end != std::string::npos) {
                std::string line = m_buffer.substr(0, end);
                m_buffer.erase(0, end + 1);
                return line;
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (m_outFd < 0)
                return std::nullopt;
            pollfd readable{m_outFd, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&readable, 1, static_cast<int>(left.count())) <= 0)
                return std::nullopt;
            char chunk[4096];
            const ssize_t got = ::read(m_outFd, chunk, sizeof chunk);
            if (got <= 0)
                return std::nullopt;
            m_buffer.append(chunk, static_cast<std::size_t>(got));
        }
    }
    // Reads lines until one contains `text`; false when none did.
    bool WaitForLineWith(const std::string& text)
    {
        while (const auto line = NextLine()) {
            m_seen.push_back(*line);
            if (line->find(text) != std::string::npos)
                return true;
        }
        return false;
    }
    void Signal(int signal) const { ::kill(m_pid, signal); }
    // The reader goes away (`| head`, a closed terminal): the program's next write to its standard
    // output meets a closed pipe.
    void CloseOutput()
    {
        ::close(m_outFd);
        m_outFd = -1;
    }
    // Waits for the end: the raw wait status.
    int Wait()
    {
        while (const auto line = NextLine())
            m_seen.push_back(*line);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        m_waited = true;
        return status;
    }
    [[nodiscard]] std::string Err() const
    {
        std::string text;
        ::lseek(m_errFd, 0, SEEK_SET);
        char buffer[4096];
        for (ssize_t n; (n = ::read(m_errFd, buffer, sizeof buffer)) > 0;)
            text.append(buffer, static_cast<std::size_t>(n));
        return text;
    }
    [[nodiscard]] const std::vector<std::string>& SeenLines() const { return m_seen; }

private:
    pid_t m_pid = -1;
    int m_outFd = -1;
    int m_errFd = -1;
    bool m_waited = false;
    std::string m_buffer;
    std::vector<std::string> m_seen;
};
