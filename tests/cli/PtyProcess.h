#pragma once

#include "tests/cli/ExecInFolder.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <string>
#include <vector>

struct PtyResult {
    int exitCode = -1;
    std::string screen;  // everything written to the terminal, as the terminal received it
};

// Runs a program with standard output and standard error on a pseudo-terminal of `columns`
// columns, standard input from /dev/null, and collects what it wrote there. The terminal turns
// each line feed into a carriage return and a line feed, as terminals do.
inline PtyResult RunOnTerminal(const std::string& program, const std::vector<std::string>& args,
                               const std::string& folder, unsigned short columns = 100)
{
    PtyResult result;
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0)
        return result;
    const winsize size{.ws_row = 40, .ws_col = columns, .ws_xpixel = 0, .ws_ypixel = 0};
    ::ioctl(master, TIOCSWINSZ, &size);
    const std::string slaveName = ::ptsname(master);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setsid();
        const int slave = ::open(slaveName.c_str(), O_RDWR);
        ExecInFolder(program, args, folder, slave, slave);
    }
    // Read while it runs (a full terminal would stop it); once every end of the terminal is
    // closed, reading fails with EIO. A generous limit keeps a hung program from hanging the test.
    char buffer[4096];
    for (int idle = 0; idle < 600;) {
        pollfd ready{master, POLLIN, 0};
        if (::poll(&ready, 1, 100) == 0) {
            ++idle;
            continue;
        }
        const ssize_t count = ::read(master, buffer, sizeof buffer);
        if (count <= 0)
            break;
        result.screen.append(buffer, static_cast<std::size_t>(count));
    }
    int status = 0;
    ::kill(pid, SIGKILL);  // nothing when it has ended
    ::waitpid(pid, &status, 0);
    ::close(master);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// The lines a person sees afterwards: a line redrawn in place ("\r\033[K" and the new text) shows
// its last text.
inline std::vector<std::string> ScreenLines(const std::string& screen)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = screen.find('\n', start)) != std::string::npos; start = end + 1) {
        std::string line = screen.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (const auto redrawn = line.rfind("\r\033[K"); redrawn != std::string::npos)
            line.erase(0, redrawn + 4);
        lines.push_back(line);
    }
    if (start < screen.size())
        lines.push_back(screen.substr(start));
    return lines;
}
