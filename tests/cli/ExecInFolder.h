#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

// In a forked child: standard input from /dev/null (no terminal, so questions are answered
// Cancel), standard output and standard error to the given descriptors, then `program` with
// `args` in `folder`. Never returns.
[[noreturn]] inline void ExecInFolder(const std::string& program, const std::vector<std::string>& args,
                                      const std::string& folder, int outFd, int errFd)
{
    const int in = ::open("/dev/null", O_RDONLY);
    ::dup2(in, STDIN_FILENO);
    ::dup2(outFd, STDOUT_FILENO);
    ::dup2(errFd, STDERR_FILENO);
    if (::chdir(folder.c_str()) != 0)
        ::_exit(126);
    // The device record and the note of the last recording go into the test's folder, not into
    // the home of whoever runs the tests.
    ::setenv("XDG_CONFIG_HOME", (folder + "/config").c_str(), 1);
    ::setenv("XDG_STATE_HOME", (folder + "/state").c_str(), 1);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const auto& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
}
