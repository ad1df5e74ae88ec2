/*
 * Runs one poll loop that serves a stop signal, the control channel and a single USB/IP connection
 * in one thread, so the members need no lock. Each round asks the transmitter whether it is on the
 * bus; only then is a connection accepted, and accepting it counts as a plug. Requests go from the
 * socket through the device to the disk or the transmitter, and after a vendor command the loop
 * checks whether the transmitter has left. Control requests change the same transmitter and may
 * close the connection, so state read before one is checked again after it.
 */
#include "tests/kernel/emulator/Emulator.h"

#include "sim/SimulatedTransmitter.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

namespace {

using namespace std::chrono_literals;

// Applies to each read, not to the whole line. The loop serves nothing else while it waits for a
// control client.
constexpr std::chrono::seconds kControlReadLimit{5};
// A transmitter still away when it was due back is looked at again this much later.
constexpr std::chrono::milliseconds kLookAgain{10};

// A socket on 127.0.0.1 with a port the system chose; the port goes into the file.
FileDescriptor ListenOnLoopback(const std::string& portFile)
{
    // The port in address stays 0, so bind picks a free one and getsockname reads it back for the
    // file.
    FileDescriptor socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (!socket.IsOpen() || ::bind(socket.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(socket.Get(), 8) != 0 ||
        ::getsockname(socket.Get(), reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return {};
    // Written whole under another name first: a reader never sees half a number.
    const std::string temporary = portFile + ".new";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the rename.
    std::ofstream(temporary) << ntohs(address.sin_port) << '\n';
    if (std::rename(temporary.c_str(), portFile.c_str()) != 0)
        return {};
    return socket;
}

// Blocked signals stay pending instead of ending the process, and the descriptor becomes readable
// when one arrives, so poll sees a stop like other input.
FileDescriptor StopSignals()
{
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    if (::sigprocmask(SIG_BLOCK, &signals, nullptr) != 0)
        return {};
    return FileDescriptor(::signalfd(-1, &signals, SFD_CLOEXEC));
}

bool WriteText(int fd, const std::string& text)
{
    // A partial send counts as a failure. MSG_NOSIGNAL turns a closed peer into an error return;
    // without it SIGPIPE would end the process.
    return ::send(fd, text.data(), text.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(text.size());
}

// Reads byte by byte and returns what it has at a newline, end of stream, error, timeout or 4096
// characters, so the line may be empty or cut.
std::string ReadLine(int fd)
{
    const timeval limit{kControlReadLimit.count(), 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    std::string line;
    char c = 0;
    while (line.size() < 4096 && ::read(fd, &c, 1) == 1 && c != '\n')
        line += c;
    return line;
}

}  // namespace

// Members are built in the order the class declares them: options first, then the log, which the
// transmitter and the disk both receive, then the transmitter that the disk hands vendor commands
// to.
Emulator::Emulator(EmulatorOptions options)
    : m_options(std::move(options)),
      m_log(m_options.logPath),
      m_transmitter(m_options.transmitter, m_log),
      m_disk(m_transmitter, m_log, m_options.serial)
{
}

bool Emulator::Listen()
{
    // Comes before the port files are written, so a test that has read a port can already stop the
    // process in the orderly way.
    m_signals = StopSignals();
    m_usbipListener = ListenOnLoopback(m_options.usbipPortFile);
    m_controlListener = ListenOnLoopback(m_options.controlPortFile);
    return m_log.IsOpen() && m_signals.IsOpen() && m_usbipListener.IsOpen() && m_controlListener.IsOpen();
}

int Emulator::Run()
{
    if (!Listen()) {
        std::perror("ovov-usb-emulator: cannot start");
        return 1;
    }
    m_log.Line("LISTEN pid=%d", static_cast<int>(::getpid()));
    for (;;) {
        // poll skips a negative descriptor. While no connection is wanted, a peer waits in the
        // listen queue without its banner.
        pollfd fds[4] = {{m_signals.Get(), POLLIN, 0},
                         {m_controlListener.Get(), POLLIN, 0},
                         {m_connection.Get(), POLLIN, 0},
                         {WantsConnection() ? m_usbipListener.Get() : -1, POLLIN, 0}};
        // WantsConnection ran while the array was filled and may have moved m_returnAt, which
        // PollTimeout reads now.
        if (::poll(fds, 4, PollTimeout()) < 0 && errno != EINTR)
            return 1;
        if (fds[0].revents) {
            // Disconnecting first puts the UNPLUG line of an open connection before EXIT in the
            // log.
            Disconnect("terminate");
            m_log.Line("EXIT plugs=%d", m_plugs);
            return 0;
        }
        if (fds[1].revents)
            ServeControl();
        // The control request just served may have closed the connection that poll reported.
        if (fds[2].revents && m_connection.IsOpen())
            ServeDevice();
        // Asked again because a control request in this round may have unplugged the transmitter.
        if (fds[3].revents && WantsConnection())
            AcceptDevice();
    }
}

// On the bus, or back from a reboot: the next connection of the guest is the next plug.
bool Emulator::WantsConnection()
{
    if (m_connection.IsOpen())
        return false;
    const auto now = std::chrono::steady_clock::now();
    if (m_returnAt && now < *m_returnAt)
        return false;
    // Clearing m_returnAt lets poll wait without a limit again. Away sets the next look, also when
    // no return time was known: a transmitter due at 500 ms but still away is looked at again at
    // about 510 ms.
    switch (m_transmitter.CurrentPresence()) {
    case TransmitterCommands::Presence::Present: m_returnAt.reset(); return true;
    case TransmitterCommands::Presence::Away: m_returnAt = now + kLookAgain; return false;
    case TransmitterCommands::Presence::Gone: m_returnAt.reset(); return false;
    }
    return false;
}

int Emulator::PollTimeout() const
{
    if (!m_returnAt)
        return -1;
    // Rounded up, since 0.4 ms cut down to 0 would make poll return at once, over and over, until
    // the time is reached. A time already past gives 0, because a negative timeout means no limit.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(*m_returnAt - std::chrono::steady_clock::now());
    return static_cast<int>(std::max<long long>(left.count(), 0));
}

void Emulator::AcceptDevice()
{
    FileDescriptor connection(::accept4(m_usbipListener.Get(), nullptr, nullptr, SOCK_CLOEXEC));
    if (!connection.IsOpen())
        return;
    // Replies are small and the peer waits for them, so they should not be held back to be joined
    // with later data.
    const int on = 1;
    ::setsockopt(connection.Get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    // The banner goes out before any state changes: if it fails, the local descriptor closes and
    // no plug is counted.
    if (!WriteText(connection.Get(), kBanner))
        return;
    m_connection = std::move(connection);
    ++m_plugs;
    m_pluggedAt = std::chrono::steady_clock::now();
    m_log.Line("PLUG %d", m_plugs);
    // The transmitter's generation and the disk's sense are renewed before the device that uses
    // them exists.
    m_transmitter.Plugged();
    m_disk.Reset();
    m_device.emplace(m_connection.Get(), m_disk, m_log, m_options.serial);
}

void Emulator::ServeDevice()
{
    // Takes one request per round of the loop. ReadRequest blocks until the request is complete.
    usbip::Request request;
    switch (usbip::ReadRequest(m_connection.Get(), request)) {
    case usbip::ReadEnd::Closed: return Disconnect("peer-closed");
    case usbip::ReadEnd::Broken: return Disconnect("broken");
    case usbip::ReadEnd::Request: break;
    }
    switch (m_device->Handle(request)) {
    case BulkOnlyDevice::After::Continue: break;
    case BulkOnlyDevice::After::Broken: return Disconnect("broken");
    // The connection is closed here first, so the Disconnect in AfterVendorCommand finds nothing
    // open and the log keeps the reason "vanished". The call is still needed to set the return
    // time.
    case BulkOnlyDevice::After::Vanish: Disconnect("vanished"); return AfterVendorCommand();
    case BulkOnlyDevice::After::VendorCommandDone: return AfterVendorCommand();
    }
}

// The transmitter may have left with the command it just answered.
void Emulator::AfterVendorCommand()
{
    switch (m_transmitter.CurrentPresence()) {
    case TransmitterCommands::Presence::Present: return;
    case TransmitterCommands::Presence::Away:
        Disconnect("transmitter-away");
        // WantsConnection refuses connections until this moment, and PollTimeout wakes the loop
        // for it.
        m_returnAt = std::chrono::steady_clock::now() + m_transmitter.ReturnIn();
        m_log.Line("AWAY back in %lld ms", static_cast<long long>(m_transmitter.ReturnIn().count()));
        return;
    case TransmitterCommands::Presence::Gone: Disconnect("transmitter-gone"); return;
    }
}

void Emulator::Disconnect(const char* reason)
{
    if (!m_connection.IsOpen())
        return;
    // The device was given this descriptor's number, so it goes before the descriptor is closed. A
    // call without a connection logs nothing.
    m_device.reset();
    m_connection.Reset();
    const std::chrono::duration<double> plugged = std::chrono::steady_clock::now() - m_pluggedAt;
    m_log.Line("UNPLUG %d reason=%s after=%.3fs", m_plugs, reason, plugged.count());
}

void Emulator::ServeControl()
{
    const FileDescriptor client(::accept4(m_controlListener.Get(), nullptr, nullptr, SOCK_CLOEXEC));
    if (!client.IsOpen())
        return;
    const std::string line = ReadLine(client.Get());
    const std::string answer = Answer(ParseControlLine(line));
    m_log.Line("CONTROL %s -> %s", line.c_str(), answer.c_str());
    WriteText(client.Get(), answer + "\n");
}

// Turns a request into the one-line answer, "ok" or "error: ...". Requests that take the
// transmitter off the bus close the connection first and drop a pending return time.
std::string Emulator::Answer(const ControlRequest& request)
{
    const std::string& verb = request.verb;
    if (verb == "state")
        return "ok " + m_transmitter.StateName();
    // A replug passes through both this block and the next one: unplug, then plug.
    if (verb == "unplug" || verb == "replug") {
        Disconnect("control");
        m_returnAt.reset();
        m_transmitter.Unplug();
    }
    if (verb == "plug" || verb == "replug")
        m_transmitter.Plug();
    if (verb == "unplug" || verb == "plug" || verb == "replug")
        return "ok";
    if (verb == "reset") {
        Disconnect("control");
        m_returnAt.reset();
        m_transmitter.Replace(!request.words.empty() && request.words[0] == "loader");
        return "ok";
    }
    if (verb == "faults") {
        std::string error;
        const std::optional<SimFaults> faults = ParseFaults(request.words, error);
        if (!faults)
            return "error: " + error;
        m_transmitter.Target().SetFaults(*faults);
        return "ok";
    }
    // With no path or more than one word, the request falls through to the unknown-request error.
    if ((verb == "save-flash" || verb == "save-sram") && request.words.size() == 1)
        return SaveMemory(request.words[0], verb == "save-flash");
    if (verb == "mark")
        return "ok";  // the log line is the point
    return "error: unknown request";
}

std::string Emulator::SaveMemory(const std::string& path, bool flash)
{
    const std::vector<std::uint8_t> bytes = flash ? m_transmitter.Target().Flash() : m_transmitter.Target().Sram();
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffer, so a write that fails only then still shows in the stream state
    // tested below. For 512 bytes written the answer is "ok 512".
    file.close();
    return file ? "ok " + std::to_string(bytes.size()) : "error: cannot write " + path;
}
