/*
 * Opens a blocking IPv4 stream socket to a numeric address and turns Nagle's algorithm off on it
 * once it is connected.
 */
#include "tests/kernel/guest/TcpConnection.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <cstdint>
#include <cstdlib>

FileDescriptor ConnectTcp(const char* address, const char* port)
{
    FileDescriptor connection(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(static_cast<std::uint16_t>(std::atoi(port)));
    // inet_pton takes dotted numbers only, so a host name gives the empty descriptor just as a
    // refused connection does.
    if (!connection.IsOpen() || ::inet_pton(AF_INET, address, &peer.sin_addr) != 1 ||
        ::connect(connection.Get(), reinterpret_cast<sockaddr*>(&peer), sizeof peer) != 0)
        return {};
    const int on = 1;
    ::setsockopt(connection.Get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return connection;
}
