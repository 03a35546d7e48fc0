#pragma once
// Plain TCP sockets on 127.0.0.1 for tests that need a peer, a refused port or a stalled one.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace test {

inline sockaddr_in LoopbackAddress(int port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    return a;
}

// Binds the socket to an ephemeral port of 127.0.0.1; that port, or 0 on failure.
inline int BindToLoopback(int fd)
{
    sockaddr_in a = LoopbackAddress(0);
    socklen_t size = sizeof a;
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size) != 0)
        return 0;
    return ntohs(a.sin_port);
}

// A loopback port where nothing listens (bound once, then released).
inline int ClosedLoopbackPort()
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int port = BindToLoopback(fd);
    close(fd);
    return port;
}

}  // namespace test
