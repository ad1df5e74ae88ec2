/*
 * Forks a child that writes its output and errors to two temporary files, waits for it to end,
 * then reads both back. With files in place of pipes, the parent can wait first, since no full
 * pipe stalls the child.
 */
#pragma once

#include "tests/cli/ExecInFolder.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

struct ProcessResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Runs a program in a folder with standard input from /dev/null (no terminal, so questions are
// answered Cancel), and collects what it wrote.
inline ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                                const std::string& folder)
{
    char outName[] = "/tmp/ovov-out-XXXXXX";
    char errName[] = "/tmp/ovov-err-XXXXXX";
    const int outFd = ::mkstemp(outName);
    const int errFd = ::mkstemp(errName);
    const pid_t pid = ::fork();
    if (pid == 0)
        ExecInFolder(program, args, folder, outFd, errFd);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // The fork shares the file offset, which the child's writes move on, so reading needs the seek
    // first.
    auto slurp = [](int fd) {
        std::string text;
        ::lseek(fd, 0, SEEK_SET);
        char buffer[4096];
        for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
            text.append(buffer, static_cast<std::size_t>(n));
        ::close(fd);
        return text;
    };
    ProcessResult result;
    // A program ended by a signal gives -1, outside the exit statuses 0 to 255.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.out = slurp(outFd);
    result.err = slurp(errFd);
    ::unlink(outName);
    ::unlink(errName);
    return result;
}
