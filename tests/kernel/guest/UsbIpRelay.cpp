// ovov-usbip-relay HOST PORT: QEMU's guest forward ("cmd:") starts it for every connection the
// guest opens and talks to it on standard input and output; it carries the bytes both ways to
// HOST:PORT. Without delay: no Nagle, and the loopback socket QEMU hands over acknowledges at once
// (else the second segment of a multi-KiB URB waits for a delayed acknowledgement).
#include "tests/kernel/guest/TcpConnection.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

namespace {

constexpr std::size_t kChunk = 256 * 1024;

// Moves what is there; false once the source is closed or the copy failed.
bool Pump(int from, int to, std::vector<char>& buffer)
{
    const ssize_t got = ::read(from, buffer.data(), buffer.size());
    if (from == STDIN_FILENO) {
        const int on = 1;
        ::setsockopt(STDIN_FILENO, IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
    }
    if (got < 0 && errno == EINTR)
        return true;
    if (got <= 0)
        return false;
    for (ssize_t done = 0; done < got;) {
        const ssize_t put = ::write(to, buffer.data() + done, static_cast<std::size_t>(got - done));
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        done += put;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fputs("usage: ovov-usbip-relay HOST PORT\n", stderr);
        return 2;
    }
    const FileDescriptor peer = ConnectTcp(argv[1], argv[2]);
    if (!peer.IsOpen())
        return 1;
    const int on = 1;
    ::setsockopt(STDOUT_FILENO, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);  // nothing when not TCP
    std::vector<char> up(kChunk);
    std::vector<char> down(kChunk);
    pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {peer.Get(), POLLIN, 0}};
    for (;;) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return 1;
        }
        if (fds[0].revents && !Pump(STDIN_FILENO, peer.Get(), up))
            return 0;
        if (fds[1].revents && !Pump(peer.Get(), STDOUT_FILENO, down))
            return 0;
    }
}
