/*
 * Asks the kernel which computer and process table this process runs in, and whether a given
 * process is still there.
 */
#include "station/MachineIdentity.h"

#include <csignal>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <fstream>

std::string HostName()
{
    std::array<char, 256> name{};
    if (::gethostname(name.data(), name.size() - 1) != 0)
        return "?";
    return name.data();
}

std::string MachineKey()
{
    std::string boot;
    std::getline(std::ifstream("/proc/sys/kernel/random/boot_id"), boot);
    std::array<char, 64> pids{};
    const ssize_t length = ::readlink("/proc/self/ns/pid", pids.data(), pids.size() - 1);
    if (boot.empty() || length <= 0)
        return {};
    return boot + "/" + std::string(pids.data(), static_cast<std::size_t>(length));
}

bool ProcessGone(int pid)
{
    // Signal 0 delivers nothing and only probes; EPERM means the process exists. Zero or negative
    // numbers would address process groups.
    return pid > 0 && ::kill(pid, 0) != 0 && errno == ESRCH;
}
