/*
 * Releases an Android application that waits for a debugger by talking JDWP over a local TCP port.
 * ConnectLocalhost opens the connection, and SendAll and Receive move the bytes.
 * ReleaseApplication runs the handshake, sends the ReleaseEvents packet from JdwpWire.h and waits
 * for the reply header.
 */
#include "Utils/UniqueFd.h"
#include "android/JdwpWire.h"

#include <cerrno>
#include <cstring>
#include <netdb.h>
#include <string>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>

namespace Android::Jdwp {

namespace {

// Makes one send call and retries it only when a signal interrupts it; a partial send counts as
// failure. MSG_NOSIGNAL makes a write to a closed peer return an error instead of raising SIGPIPE.
bool SendAll(int fd, const void* data, size_t size)
{
    ssize_t n;
    do {
        n = ::send(fd, data, size, MSG_NOSIGNAL);
    } while (n < 0 && errno == EINTR);
    return n == static_cast<ssize_t>(size);
}

// Reads until `expected` bytes have arrived; a silent peer, a closed connection or an error
// is a failure.
bool Receive(int fd, unsigned char* buffer, size_t expected)
{
    size_t received = 0;
    while (received < expected) {
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(fd, &readable);
        // The timeout is rebuilt on every round because select may change it, so each wait for
        // more bytes gets the full kWaitSeconds.
        timeval wait{kWaitSeconds, 0};
        int ready = ::select(fd + 1, &readable, nullptr, nullptr, &wait);
        if (ready < 0 && errno == EINTR) continue;
        // A timeout (0) or an error other than an interruption ends the read.
        if (ready <= 0) return false;
        ssize_t n = ::recv(fd, buffer + received, expected - received, 0);
        if (n < 0 && errno == EINTR) continue;
        // Zero means the peer closed the connection before all expected bytes came.
        if (n <= 0) return false;
        received += static_cast<size_t>(n);
    }
    return true;
}

UniqueFd ConnectLocalhost(unsigned port)
{
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    // Resolves only IPv4 stream addresses, and connects to the first result alone.
    if (::getaddrinfo("localhost", std::to_string(port).c_str(), &hints, &found) != 0 || !found)
        return UniqueFd();
    UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    int result = fd.Get() < 0 ? -1 : ::connect(fd.Get(), found->ai_addr, found->ai_addrlen);
    ::freeaddrinfo(found);
    // A failed socket or connect yields an empty handle, which the caller checks through Get() <
    // 0.
    if (result != 0) return UniqueFd();
    return fd;
}

}  // namespace

bool ReleaseApplication(unsigned port)
{
    UniqueFd fd = ConnectLocalhost(port);
    if (fd.Get() < 0) return false;
    // Whatever else listens on the forwarded port must not be taken for the application.
    unsigned char reply[kHandshakeBytes];
    // The peer must echo exactly the 14 handshake bytes before any packet is sent.
    if (!SendAll(fd.Get(), kHandshake, kHandshakeBytes) ||
        !Receive(fd.Get(), reply, kHandshakeBytes) ||
        std::memcmp(reply, kHandshake, kHandshakeBytes) != 0)
        return false;
    auto packet = ReleasePacket();
    unsigned char header[kReplyHeaderBytes];
    // Only the 11-byte reply header is awaited, and its error code is not examined, so any reply
    // of that size counts as success.
    return SendAll(fd.Get(), packet.data(), packet.size()) &&
           Receive(fd.Get(), header, kReplyHeaderBytes);
}

}  // namespace Android::Jdwp
