/*
 * Starts a private dbus-daemon and, on it, python-dbusmock's logind, and asks that logind which
 * inhibitors it holds. The daemon has to come first: the address it prints goes into
 * DBUS_SYSTEM_BUS_ADDRESS, which the mock inherits, and into m_address, from which the connections
 * here are opened. A step that fails leaves its reason in m_failure, and the mock is not started
 * without a bus. The destructor stops the processes in reverse order, the mock before its bus.
 */
#include "tests/logind/MockLogind.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>

extern char** environ;

namespace {

using namespace std::chrono_literals;

constexpr auto kLimit = 30s;
constexpr const char* kLogind = "org.freedesktop.login1";

// Dropping the reference alone would not send what is still queued; this flushes and closes the
// connection first.
struct BusUnref {
    void operator()(sd_bus* bus) const { sd_bus_flush_close_unref(bus); }
};
using BusPtr = std::unique_ptr<sd_bus, BusUnref>;

BusPtr OpenBus(const std::string& address)
{
    sd_bus* bus = nullptr;
    if (sd_bus_new(&bus) < 0)
        return {};
    // Owned from here on, so that a failed step below releases the bus too.
    BusPtr owned(bus);
    // As a bus client the connection says Hello and gets a unique name, without which the daemon
    // routes no calls for it. Both settings must precede the start.
    if (sd_bus_set_address(bus, address.c_str()) < 0 || sd_bus_set_bus_client(bus, 1) < 0 || sd_bus_start(bus) < 0)
        return {};
    return owned;
}

// Gives the child's pid, or -1 when it could not be started. The argv entries point into
// `arguments`, so those strings must stay unchanged until the spawn returns.
pid_t Spawn(const std::vector<std::string>& arguments, posix_spawn_file_actions_t* actions)
{
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    return posix_spawnp(&pid, argv[0], actions, nullptr, argv.data(), environ) == 0 ? pid : -1;
}

void Stop(pid_t pid)
{
    // Not only a shortcut: kill with -1 would signal every process we may signal, and with 0 our
    // own process group.
    if (pid <= 0)
        return;
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
}

bool LogindHasOwner(sd_bus* bus)
{
    sd_bus_message* reply = nullptr;
    if (sd_bus_call_method(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
                           nullptr, &reply, "s", kLogind) < 0)
        return false;
    // sd-bus stores a D-Bus boolean in an int; a C++ bool would be too small for what it writes.
    int owned = 0;
    const bool read = sd_bus_message_read(reply, "b", &owned) >= 0;
    sd_bus_message_unref(reply);
    return read && owned != 0;
}

}  // namespace

MockLogind::MockLogind()
{
    if (StartBus())
        StartLogind();
}

MockLogind::~MockLogind()
{
    Stop(m_logind);
    Stop(m_bus);
    ::unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
}

bool MockLogind::StartBus()
{
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) {
        m_failure = "no pipe";
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The daemon's standard output becomes the pipe, where --print-address=1 writes. Our own copy
    // of the write end is closed after the spawn: while it stayed open, fgets would never see the
    // end of file left by a daemon that died.
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    m_bus = Spawn({"dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1"}, &actions);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    // The daemon writes its address once it listens: reading it is waiting for that.
    std::FILE* out = ::fdopen(pipeFds[0], "r");
    char line[512] = {};
    const bool got = out != nullptr && std::fgets(line, sizeof line, out) != nullptr;
    if (out != nullptr)
        std::fclose(out);
    if (m_bus < 0 || !got) {
        m_failure = "dbus-daemon did not start";
        return false;
    }
    // fgets keeps the line end, which is no part of the address.
    m_address = line;
    while (!m_address.empty() && (m_address.back() == '\n' || m_address.back() == '\r'))
        m_address.pop_back();
    ::setenv("DBUS_SYSTEM_BUS_ADDRESS", m_address.c_str(), 1);
    return true;
}

bool MockLogind::StartLogind()
{
    const BusPtr bus = OpenBus(m_address);
    if (!bus) {
        m_failure = "cannot connect to the private bus";
        return false;
    }
    // Watch for the name before starting the mock, so that its arrival cannot be missed.
    bool appeared = false;
    sd_bus_slot* slot = nullptr;
    sd_bus_match_signal(
        bus.get(), &slot, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameOwnerChanged",
        [](sd_bus_message* message, void* flag, sd_bus_error*) {
            // The name is the first of the signal's three strings; the two owners after it stay
            // unread.
            const char* name = nullptr;
            if (sd_bus_message_read(message, "s", &name) >= 0 && name != nullptr && std::string(name) == kLogind)
                *static_cast<bool*>(flag) = true;
            return 0;
        },
        &appeared);
    // Debian's interpreter, which has the python3-dbusmock package (another python3 may come first on PATH).
    // It logs every call on its standard output: not into the test's.
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    m_logind = Spawn({"/usr/bin/python3", "-m", "dbusmock", "--system", "--template", "logind"}, &quiet);
    posix_spawn_file_actions_destroy(&quiet);
    if (m_logind < 0) {
        sd_bus_slot_unref(slot);
        m_failure = "python3 -m dbusmock did not start";
        return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + kLimit;
    // Covers a name that is owned already. Signals arriving during this call are only queued until
    // sd_bus_process below, so the assignment cannot wipe out one already noted.
    appeared = LogindHasOwner(bus.get());
    while (!appeared && std::chrono::steady_clock::now() < deadline) {
        if (::waitpid(m_logind, nullptr, WNOHANG) == m_logind) {
            // waitpid has reaped it, so its pid may be reused: the destructor must neither signal
            // nor wait for it.
            m_logind = -1;
            break;  // it ended without coming up
        }
        // Something was handled and more may be queued, so the queue is emptied before waiting.
        if (sd_bus_process(bus.get(), nullptr) > 0)
            continue;
        // In microseconds: at most one second, after which the deadline and the mock's own end are
        // looked at again.
        sd_bus_wait(bus.get(), 1'000'000);
    }
    sd_bus_slot_unref(slot);
    if (!appeared)
        m_failure = "the mocked logind did not appear on the bus";
    return appeared;
}

// An unreachable bus or a failed call gives an empty list as well.
std::vector<MockLogind::Inhibitor> MockLogind::Inhibitors() const
{
    std::vector<Inhibitor> inhibitors;
    const BusPtr bus = OpenBus(m_address);
    if (!bus)
        return inhibitors;
    sd_bus_message* reply = nullptr;
    if (sd_bus_call_method(bus.get(), kLogind, "/org/freedesktop/login1", "org.freedesktop.login1.Manager",
                           "ListInhibitors", nullptr, &reply, "") < 0)
        return inhibitors;
    if (sd_bus_message_enter_container(reply, 'a', "(ssssuu)") >= 0) {
        const char* what = nullptr;
        const char* who = nullptr;
        const char* why = nullptr;
        const char* mode = nullptr;
        std::uint32_t uid = 0;
        std::uint32_t pid = 0;
        // The user and process ids are read because the signature must match the whole structure.
        // The texts point into the reply, so they are copied into the tuple before it is released.
        while (sd_bus_message_read(reply, "(ssssuu)", &what, &who, &why, &mode, &uid, &pid) > 0)
            inhibitors.emplace_back(what, who, why, mode);
    }
    sd_bus_message_unref(reply);
    return inhibitors;
}

bool MockLogind::WaitForInhibitorCount(std::size_t count) const
{
    const auto deadline = std::chrono::steady_clock::now() + kLimit;
    // The count must match exactly: with two inhibitors held, waiting for one goes on until the
    // second is gone or the limit passes.
    while (std::chrono::steady_clock::now() < deadline)
        if (Inhibitors().size() == count)  // each look is a round trip to logind, not a pause
            return true;
    return false;
}
