#include "Utils/TransportTCPLoops.h"

#include "Utils/CDataMessage.h"

#include "ServerAPI/MessageHeader.h"
#include "ServerAPI/WireBytes.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <thread>

// Shared by the attempt and its resolver thread; whichever lets go last frees it.
struct ConnectThreadLoop::Resolution {
    Resolution() : doneFd(eventfd(0, EFD_CLOEXEC)) {}
    ~Resolution()
    {
        if (list) freeaddrinfo(list);
        if (doneFd >= 0) close(doneFd);
    }
    Resolution(const Resolution&) = delete;
    Resolution& operator=(const Resolution&) = delete;

    const int doneFd;              // signalled after `done` is set
    std::atomic<bool> done{false}; // publishes the two fields below
    int status = 0;                // getaddrinfo's result
    addrinfo* list = nullptr;
};

namespace {

void Signal(int fd)
{
    const uint64_t one = 1;
    while (write(fd, &one, sizeof one) < 0 && errno == EINTR) {
    }
}

int PendingSocketError(int fd)
{
    int error = 0;
    socklen_t size = sizeof error;
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0) return errno;
    return error;
}

bool MakeBlocking(int fd)
{
    const int flags = fcntl(fd, F_GETFL);
    return flags >= 0 && fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0;
}

} // namespace

ConnectThreadLoop::ConnectThreadLoop(std::string host, std::string port, DataSocket* socket)
    : m_host(std::move(host)), m_port(std::move(port)), m_socket(socket),
      m_cancelFd(eventfd(0, EFD_CLOEXEC))
{
}

ConnectThreadLoop::~ConnectThreadLoop()
{
    Cancel();
    Stop(-1);
    if (m_cancelFd >= 0) close(m_cancelFd);
}

void ConnectThreadLoop::Cancel()
{
    if (m_cancelled.exchange(true)) return;
    if (m_cancelFd >= 0) Signal(m_cancelFd);
}

bool ConnectThreadLoop::Iterate()
{
    SetThreadName("ConnectThreadLoop");
    m_result = kUnderWay;
    const auto resolution = Resolve();
    const int fd = resolution ? ConnectAny(*resolution) : -1;
    // Handed over only when not cancelled; the owner closes the socket after joining us, so a
    // descriptor handed over just before a cancel is closed as well.
    if (fd >= 0 && !IsCancelled()) {
        m_socket->Adopt(fd);
        m_error = DataSocket::kNoError;
        m_result = kConnected;
    } else {
        if (fd >= 0) close(fd);
        m_result = kFailed;
    }
    return false;
}

bool ConnectThreadLoop::WaitFor(int fd, short events)
{
    pollfd watched[2] = {{fd, events, 0}, {m_cancelFd, POLLIN, 0}};
    while (!IsCancelled()) {
        const int n = poll(watched, 2, -1);
        if (n < 0 && errno != EINTR) return false;
        if (watched[1].revents) return false;
        if (n > 0 && watched[0].revents) return true;
    }
    return false;
}

std::shared_ptr<ConnectThreadLoop::Resolution> ConnectThreadLoop::Resolve()
{
    auto resolution = std::make_shared<Resolution>();
    if (resolution->doneFd < 0 || m_cancelFd < 0) {
        m_error = DataSocket::kSocketFailed;
        return nullptr;
    }
    // getaddrinfo cannot be interrupted: a cancelled attempt leaves it running detached.
    std::thread([resolution, host = m_host, port = m_port] {
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        hints.ai_protocol = IPPROTO_TCP;
        resolution->status = getaddrinfo(host.c_str(), port.c_str(), &hints, &resolution->list);
        resolution->done.store(true, std::memory_order_release);
        Signal(resolution->doneFd);
    }).detach();
    if (!WaitFor(resolution->doneFd, POLLIN)) return nullptr;
    if (!resolution->done.load(std::memory_order_acquire) || resolution->status != 0) {
        m_error = DataSocket::kResolveFailed;
        return nullptr;
    }
    return resolution;
}

int ConnectThreadLoop::ConnectAny(const Resolution& resolution)
{
    for (const addrinfo* a = resolution.list; a && !IsCancelled(); a = a->ai_next) {
        const int fd =
            socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
        if (fd < 0) {
            m_error = DataSocket::kSocketFailed;
            continue;
        }
        int error = 0;
        if (connect(fd, a->ai_addr, a->ai_addrlen) != 0) {
            error = errno;
            if (error == EINPROGRESS || error == EINTR) {
                if (!WaitFor(fd, POLLOUT)) {
                    close(fd);
                    return -1;
                }
                error = PendingSocketError(fd);
            }
        }
        if (error == 0 && MakeBlocking(fd)) return fd;
        m_error = error ? DataSocket::ErrorFromErrno(error) : DataSocket::kOtherError;
        close(fd);
    }
    return -1;
}

// ---------------------------------------------------------------------------------------------

ReceiveThreadLoop::~ReceiveThreadLoop()
{
    Stop(-1);
}

void ReceiveThreadLoop::Resume()
{
    queue.Clear();
    {
        std::lock_guard<std::mutex> lock(m_stepLock);
        m_active = true;
        m_error = kNone;
    }
    CThreadLoop::Resume();
}

void ReceiveThreadLoop::Park()
{
    Pause();
    std::lock_guard<std::mutex> lock(m_stepLock);
    m_active = false;
}

void ReceiveThreadLoop::Fail(Error error)
{
    m_error = error;
    Pause();
}

bool ReceiveThreadLoop::Iterate()
{
    if (!m_named) {
        SetThreadName("ReceiveThreadLoop");
        m_named = true;
    }
    std::lock_guard<std::mutex> lock(m_stepLock);
    if (!m_active) return true; // parked between the run check and this step
    if (!m_socket->IsOpen()) {
        Pause();
        return true;
    }
    uint8_t header[kMessageHeaderBytes];
    if (!m_socket->ReceiveAll(header, sizeof header)) {
        Fail(kHeaderReadFailed);
        return true;
    }
    if (Wire::LoadU32(header) != kMessageMagic) {
        Fail(kBadMagic);
        return true;
    }
    // Any peer can send any length: bound it before allocating.
    const uint64_t length = Wire::LoadU32(header + kMessageLengthOffset);
    if (length > kMaxPayloadBytes) {
        Fail(kPayloadTooLarge);
        return true;
    }
    auto message = std::make_unique<CDataMessage>();
    message->data.resize(kMessageHeaderBytes + length);
    std::memcpy(message->data.data(), header, sizeof header);
    m_error = kNone;
    // A failed payload read is noticed by the next header read on the broken connection.
    if (!m_socket->ReceiveAll(message->data.data() + kMessageHeaderBytes, int(length))) return true;
    queue.Put(std::move(message));
    return true;
}

// ---------------------------------------------------------------------------------------------

SendThreadLoop::~SendThreadLoop()
{
    Stop(-1);
}

void SendThreadLoop::Resume()
{
    m_queue.Clear();
    {
        std::lock_guard<std::mutex> lock(m_stepLock);
        m_active = true;
        m_error = 0;
    }
    CThreadMessageLoop::Resume();
}

void SendThreadLoop::Park()
{
    Pause();
    std::lock_guard<std::mutex> lock(m_stepLock);
    m_active = false;
}

bool SendThreadLoop::ProcessMessage(std::unique_ptr<CThreadMessage>& message)
{
    std::lock_guard<std::mutex> lock(m_stepLock);
    if (!m_active) return true; // dropped: the connection it was meant for is gone
    if (!m_socket->IsOpen()) {
        Pause();
        return true;
    }
    const auto& bytes = static_cast<CDataMessage&>(*message).data;
    if (m_socket->SendAll(bytes.data(), int(bytes.size()))) {
        m_error = 0;
    } else {
        m_error = kSendFailed;
        Pause();
    }
    return true;
}
