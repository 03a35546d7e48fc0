/*
 * Wraps TCP descriptors for blocking client calls and for listening. Each DataSocket call takes a
 * Use, which counts itself in users_ and reads fd_ once. Close() swaps fd_ to -1, shuts the old
 * descriptor down to wake blocked calls, and waits for the count to reach zero before closing it.
 * Failures are kept in error_, mapped from errno. DataSocketListener binds every resolved address
 * and polls them all in Accept(). Interrupt() wakes that poll with a loopback connection and shuts
 * the listeners down. Its mutex guards the port, the waiter count and the descriptor list.
 */
#include "Utils/DataSocket.h"

#include "Utils/Environment.h"
#include "Utils/IConsoleLogger.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

// Frees getaddrinfo's list on every return path of the caller.
struct AddressList {
    addrinfo* head = nullptr;
    ~AddressList()
    {
        if (head) freeaddrinfo(head);
    }
};

// A connect interrupted by a signal goes on in the background: wait for its outcome.
bool ConnectDescriptor(int fd, const sockaddr* address, socklen_t length)
{
    if (connect(fd, address, length) == 0) return true;
    if (errno != EINTR && errno != EINPROGRESS) return false;
    // Once the socket turns writable, the connect has finished, either way.
    pollfd p{fd, POLLOUT, 0};
    int rc;
    while ((rc = poll(&p, 1, -1)) < 0 && errno == EINTR) {
    }
    if (rc < 0) return false;
    int error = 0;
    socklen_t size = sizeof(error);
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0) return false;
    // Copies the connect's outcome into errno, as a connect that failed at once would have left
    // it.
    errno = error;
    return error == 0;
}

// Text longer than 511 bytes is cut by vsnprintf.
void Warn(int line, const char* format, ...)
{
    char text[512];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    LogToConsoleLoggers("VEXA", "WARNING", "Listen", "Utils/DataSocket.cpp", line, text);
}

}  // namespace

// Holds the descriptor for one call; Close() waits until no Use is left.
class DataSocket::Use {
public:
    explicit Use(DataSocket& socket) : socket_(socket)
    {
        // The count goes up before the descriptor is read, so a Close() that swaps the descriptor
        // out afterwards sees this Use and waits for it.
        socket_.users_.fetch_add(1);
        fd = socket_.fd_.load();
    }
    ~Use() { socket_.users_.fetch_sub(1); }
    Use(const Use&) = delete;
    Use& operator=(const Use&) = delete;

    int fd;

private:
    DataSocket& socket_;
};

DataSocket::~DataSocket()
{
    Close();
}

bool DataSocket::Connect(const std::string& host, const std::string& service)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    AddressList addresses;
    if (getaddrinfo(host.c_str(), service.c_str(), &hints, &addresses.head) != 0) {
        error_ = kResolveFailed;
        return false;
    }
    for (const addrinfo* a = addresses.head; a; a = a->ai_next) {
        // SOCK_CLOEXEC keeps the descriptor out of programs started by exec.
        const int fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) {
            error_ = kSocketFailed;
            continue;
        }
        if (ConnectDescriptor(fd, a->ai_addr, a->ai_addrlen)) {
            Open(fd);
            error_ = kNoError;
            return true;
        }
        // Only the last address's failure survives. If the first address refuses and the second
        // cannot get a socket, GetError() reports kSocketFailed.
        error_ = kConnectFailed;
        close(fd);
    }
    return false;
}

void DataSocket::Open(int fd)
{
    {
        std::lock_guard<std::mutex> lock(textLock_);
        // Cached peer texts belong to the previous descriptor and are looked up again for the new
        // one.
        peerAddress_.clear();
        peerName_.clear();
    }
    const int previous = fd_.exchange(fd);
    if (previous >= 0) close(previous);  // callers open only closed sockets
}

bool DataSocket::SetNoDelay(int enable)
{
    Use use(*this);
    if (use.fd < 0 || setsockopt(use.fd, IPPROTO_TCP, TCP_NODELAY, &enable, sizeof(enable)) != 0) {
        error_ = kNoDelayFailed;
        return false;
    }
    return true;
}

bool DataSocket::ReceiveAll(void* destination, int count)
{
    Use use(*this);
    // A count of 0 returns true without reading.
    if (use.fd < 0 || count < 0) return false;
    auto* out = static_cast<char*>(destination);
    int done = 0;
    while (done < count) {
        const ssize_t n = recv(use.fd, out + done, size_t(count - done), MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) continue;
            SetErrorFromErrno(errno);
            return false;
        }
        // Bytes already read stay in destination, but their number is not reported.
        if (n == 0) {
            error_ = kPeerClosed;
            return false;
        }
        done += int(n);
    }
    return true;
}

int DataSocket::ReceiveSome(void* destination, int count)
{
    Use use(*this);
    // A count of 0 or less returns 0 without setting an error.
    if (use.fd < 0 || count <= 0) return 0;
    for (;;) {
        const ssize_t n = recv(use.fd, destination, size_t(count), MSG_NOSIGNAL);
        if (n > 0) return int(n);
        if (n == 0) {
            error_ = kPeerClosed;
            return 0;
        }
        if (errno != EINTR) {
            SetErrorFromErrno(errno);
            return 0;
        }
    }
}

bool DataSocket::SendAll(const void* source, int count)
{
    Use use(*this);
    // A count of 0 returns false and sets no error.
    if (use.fd < 0 || count <= 0) return false;
    const auto* in = static_cast<const char*>(source);
    int done = 0;
    while (done < count) {
        // MSG_NOSIGNAL makes a send to a reset peer fail with EPIPE instead of raising SIGPIPE.
        // EPIPE then maps to kOtherError.
        const ssize_t n = send(use.fd, in + done, size_t(count - done), MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) continue;  // a signal is no reason to drop the connection
            SetErrorFromErrno(errno);
            return false;
        }
        done += int(n);
    }
    return true;
}

DataSocket::Error DataSocket::ErrorFromErrno(int error)
{
    switch (error) {
    case ETIMEDOUT:
        return kTimedOut;
    case ECONNREFUSED:
        return kRefused;
    case EADDRNOTAVAIL:
        return kAddressNotAvailable;
    case ENETUNREACH:
        return kNetworkUnreachable;
    case ECONNRESET:
        return kReset;
    default:
        return kOtherError;
    }
}

void DataSocket::SetErrorFromErrno(int error)
{
    error_ = ErrorFromErrno(error);
}

void DataSocket::Shutdown()
{
    Use use(*this);
    // The Use keeps Close() from closing the descriptor while shutdown runs on it.
    if (use.fd >= 0) shutdown(use.fd, SHUT_RDWR);
}

void DataSocket::Close()
{
    // The exchange lets only one caller close the descriptor. Any Use taken after it reads -1.
    const int fd = fd_.exchange(-1);
    if (fd < 0) return;
    if (users_.load() > 0) {
        shutdown(fd, SHUT_RDWR);  // wakes a receive or send still blocked on it
        while (users_.load() > 0) std::this_thread::yield();
    }
    // No call still holds the number here, so it can be reused safely.
    close(fd);
    std::lock_guard<std::mutex> lock(textLock_);
    peerAddress_.clear();
    peerName_.clear();
}

std::string DataSocket::GetPeerAddress()
{
    Use use(*this);
    if (use.fd < 0) return {};
    std::lock_guard<std::mutex> lock(textLock_);
    if (!peerAddress_.empty()) return peerAddress_;
    // Cached before the lookup, so a failed lookup or a non-IPv4 peer also yields "unknown host"
    // on later calls without retrying.
    peerAddress_ = "unknown host";
    sockaddr_storage peer{};
    socklen_t size = sizeof(peer);
    char text[INET_ADDRSTRLEN];
    if (getpeername(use.fd, reinterpret_cast<sockaddr*>(&peer), &size) == 0 &&
        peer.ss_family == AF_INET &&
        inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(&peer)->sin_addr, text, sizeof(text)))
        peerAddress_ = text;
    return peerAddress_;
}

std::string DataSocket::GetPeerName()
{
    Use use(*this);
    if (use.fd < 0) return {};
    std::lock_guard<std::mutex> lock(textLock_);
    if (!peerName_.empty()) return peerName_;
    sockaddr_storage peer{};
    socklen_t size = sizeof(peer);
    char text[NI_MAXHOST];
    // Failures here return empty and cache nothing, so the next call tries again.
    if (getpeername(use.fd, reinterpret_cast<sockaddr*>(&peer), &size) != 0) return {};
    // NI_NUMERICHOST avoids a DNS lookup.
    if (getnameinfo(reinterpret_cast<sockaddr*>(&peer), size, text, sizeof(text), nullptr, 0,
                    NI_NUMERICHOST) != 0)
        return {};
    peerName_ = text;
    return peerName_;
}

bool DataSocket::IsLoopbackPeer()
{
    Use use(*this);
    if (use.fd < 0) return false;
    sockaddr_storage peer{};
    socklen_t size = sizeof(peer);
    if (getpeername(use.fd, reinterpret_cast<sockaddr*>(&peer), &size) != 0) return false;
    if (peer.ss_family == AF_INET)
        return reinterpret_cast<sockaddr_in*>(&peer)->sin_addr.s_addr == htonl(INADDR_LOOPBACK);
    if (peer.ss_family == AF_INET6)
        return IN6_IS_ADDR_LOOPBACK(&reinterpret_cast<sockaddr_in6*>(&peer)->sin6_addr);
    return false;
}

DataSocketListener::~DataSocketListener()
{
    // Wakes a thread blocked in Accept() before the descriptors it polls are closed.
    Interrupt();
    CloseAll();
}

bool DataSocketListener::Listen(const char* service, bool localOnly)
{
    if (!service) return false;
    addrinfo hints{};
    hints.ai_flags = AI_PASSIVE;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    AddressList addresses;
    // "localhost" resolves to loopback addresses only. A null host with AI_PASSIVE gives the
    // wildcard addresses.
    if (getaddrinfo(localOnly ? "localhost" : nullptr, service, &hints, &addresses.head) != 0) {
        Warn(__LINE__,
             "Unable to get address information for localhost:%s. Error %d at getaddrinfo().",
             service, errno);
        return false;
    }
    // SO_REUSEADDR is set when listening on every address, or when VEXA_TESTING is set to a
    // non-empty value.
    const int reuse = !localOnly || !OS_UTILS::GetEnv("VEXA_TESTING").empty();
    for (const addrinfo* a = addresses.head; a; a = a->ai_next) {
        const int fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) continue;
        const int one = 1;
        if (reuse) setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
        // IPV6_V6ONLY keeps the IPv6 socket from also claiming the IPv4 port that the IPv4 entry
        // binds.
        if (a->ai_family == AF_INET6) setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &one, sizeof(one));
        if (bind(fd, a->ai_addr, a->ai_addrlen) != 0) {
            Warn(__LINE__, "Unable to bind listener socket to port # %s. Error %d at bind().",
                 service, errno);
            close(fd);
            continue;
        }
        if (listen(fd, 128) != 0) {
            Warn(__LINE__, "Unable to listen socket on port %s", service);
            close(fd);
            continue;
        }
        std::lock_guard<std::mutex> lock(mutex_);
        // A numeric service gives its port: "8080" gives 8080. A name such as "http" gives 0,
        // which turns off Interrupt()'s wake-up connection.
        port_ = std::atoi(service);
        descriptors_.push_back(fd);
    }
    std::lock_guard<std::mutex> lock(mutex_);
    // Also true when only an earlier Listen() call left descriptors behind.
    return !descriptors_.empty();
}

std::unique_ptr<DataSocket> DataSocketListener::Accept()
{
    std::vector<pollfd> set;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (descriptors_.empty()) return nullptr;
        // Polls a snapshot without the lock held, so Interrupt() and CloseAll() can take the lock
        // meanwhile.
        for (int fd : descriptors_) set.push_back({fd, POLLIN, 0});
        // Tells Interrupt() that a thread is inside poll.
        ++waiting_;
    }
    // poll, not select: select cannot watch descriptors numbered FD_SETSIZE or above.
    const int ready = poll(set.data(), set.size(), -1);
    std::lock_guard<std::mutex> lock(mutex_);
    --waiting_;
    // A failed poll, such as one interrupted by a signal, returns null.
    if (ready <= 0) return nullptr;
    for (const pollfd& p : set) {
        if (!p.revents) continue;
        // A descriptor closed meanwhile by CloseAll() is not ours to accept on any more.
        if (std::find(descriptors_.begin(), descriptors_.end(), p.fd) == descriptors_.end())
            continue;
        // Accepts on the first ready descriptor only. Connections waiting on the others are left
        // for the next call.
        const int fd = accept4(p.fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        auto socket = std::make_unique<DataSocket>();
        socket->Open(fd);
        return socket;
    }
    return nullptr;
}

void DataSocketListener::Interrupt()
{
    std::lock_guard<std::mutex> lock(mutex_);
    // The connection to the IPv4 loopback port makes a listener bound there readable, which ends a
    // waiting poll.
    if (waiting_ > 0 && port_ > 0) {
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd >= 0) {
            const timeval second{1, 0};
            // On Linux SO_SNDTIMEO also bounds the blocking connect, so the mutex is held for
            // about a second at most.
            setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &second, sizeof(second));
            setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &second, sizeof(second));
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_port = htons(uint16_t(port_));
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
            close(fd);
        }
    }
    // Runs even when nobody waits. The descriptors stay open and listed until CloseAll().
    for (int fd : descriptors_) shutdown(fd, SHUT_RDWR);
}

void DataSocketListener::CloseAll()
{
    std::lock_guard<std::mutex> lock(mutex_);
    for (int fd : descriptors_) close(fd);
    // Removing them here is what Accept()'s membership check looks for.
    descriptors_.clear();
}
