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

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <thread>

namespace {

constexpr size_t kReadAheadBytes = 256 << 10;
constexpr uint64_t kMaxQueuedBytes = 32 << 20;

} // namespace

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
    m_queue.Clear();
    m_queuedBytes = 0;
    {
        std::lock_guard<std::mutex> lock(m_stepLock);
        m_active = true;
        m_error = kNone;
        m_begin = m_end = 0;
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
    if (!Fill(kMessageHeaderBytes)) {
        Fail(kHeaderReadFailed);
        return true;
    }
    const uint8_t* header = m_buffer.data() + m_begin;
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
    const size_t size = kMessageHeaderBytes + length;
    message->data.resize(size);
    uint8_t* out = message->data.data();
    m_error = kNone;
    const size_t buffered = std::min(size, m_end - m_begin);
    std::memcpy(out, m_buffer.data() + m_begin, buffered);
    m_begin += buffered;
    if (buffered < size) {
        // The rest of a large message is read in place; a small one comes through the buffer.
        const size_t rest = size - buffered;
        const bool read = rest >= kReadAheadBytes
                              ? m_socket->ReceiveAll(out + buffered, int(rest))
                              : Fill(rest);
        if (!read) {
            Fail(kHeaderReadFailed);
            return true;
        }
        if (rest < kReadAheadBytes) {
            std::memcpy(out + buffered, m_buffer.data() + m_begin, rest);
            m_begin += rest;
        }
    }
    if (!WaitForQueueSpace()) return true;
    m_queuedBytes += size;
    m_queue.Put(std::move(message));
    return true;
}

std::unique_ptr<CThreadMessage> ReceiveThreadLoop::Take()
{
    std::unique_ptr<CThreadMessage> message = m_queue.Get(0);
    if (message) m_queuedBytes -= static_cast<CDataMessage&>(*message).data.size();
    return message;
}

// Reads what has arrived, in large pieces: one system call per message would cost more than
// the rest of the client's work on a stream of small sample batches. count <= kReadAheadBytes.
bool ReceiveThreadLoop::Fill(size_t count)
{
    if (m_end - m_begin >= count) return true;
    if (m_buffer.empty()) m_buffer.resize(kReadAheadBytes);
    if (m_begin + count > m_buffer.size()) {
        std::memmove(m_buffer.data(), m_buffer.data() + m_begin, m_end - m_begin);
        m_end -= m_begin;
        m_begin = 0;
    }
    while (m_end - m_begin < count) {
        const int n = m_socket->ReceiveSome(m_buffer.data() + m_end, int(m_buffer.size() - m_end));
        if (n <= 0) return false;
        m_end += size_t(n);
    }
    return true;
}

// A peer faster than the main thread waits in the socket (TCP flow control slows it down)
// instead of filling our memory. One message always fits, however large.
bool ReceiveThreadLoop::WaitForQueueSpace()
{
    while (m_queuedBytes.load() > kMaxQueuedBytes) {
        if (!IsResumed() || IsStopping()) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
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
