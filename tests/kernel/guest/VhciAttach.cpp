// ovov-vhci-attach HOST PORT [VHCI_PORT]: runs in the guest. Connects to the emulator (through
// QEMU's guest forward), waits for its banner line, which comes when the transmitter is plugged
// in, and hands the connection to vhci-hcd as a high-speed device on the given port.
// Exit: 0 attached, 1 no emulator or no banner, 2 vhci-hcd refused it.
#include "tests/kernel/guest/TcpConnection.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr const char* kBanner = "OVOV-USBIP\n";
constexpr const char* kAttach = "/sys/devices/platform/vhci_hcd.0/attach";
constexpr int kHighSpeed = 3;

// Byte by byte: whatever follows the banner is the USB/IP stream, vhci-hcd's to read.
bool ReadBanner(int fd)
{
    std::string line;
    char c = 0;
    while (line.size() < 32 && ::read(fd, &c, 1) == 1) {
        line += c;
        if (c == '\n')
            return line == kBanner;
    }
    return false;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fputs("usage: ovov-vhci-attach HOST PORT [VHCI_PORT]\n", stderr);
        return 2;
    }
    const int vhciPort = argc > 3 ? std::atoi(argv[3]) : 0;
    const FileDescriptor connection = ConnectTcp(argv[1], argv[2]);
    if (!connection.IsOpen())
        return 1;
    if (!ReadBanner(connection.Get()))
        return 1;
    // vhci-hcd takes the socket over; this process may end: the kernel holds its own reference.
    const std::string request =
        std::to_string(vhciPort) + " " + std::to_string(connection.Get()) + " 65538 " + std::to_string(kHighSpeed);
    const FileDescriptor attach(::open(kAttach, O_WRONLY | O_CLOEXEC));
    if (!attach.IsOpen() ||
        ::write(attach.Get(), request.data(), request.size()) != static_cast<ssize_t>(request.size())) {
        std::perror("vhci-hcd attach");
        return 2;
    }
    return 0;
}
