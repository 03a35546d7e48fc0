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

}  // namespace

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

    const int doneFd;               // signalled after `done` is set
    std::atomic<bool> done{false};  // publishes the two fields below
    int status = 0;                 // getaddrinfo's result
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

}  // namespace

ConnectThreadLoop::ConnectThreadLoop(std::string host, std::string port, DataSocket* socket)
    : host_(std::move(host)),
      port_(std::move(port)),
      socket_(socket),
      cancelFd_(eventfd(0, EFD_CLOEXEC))
{
}

ConnectThreadLoop::~ConnectThreadLoop()
{
    Cancel();
    Stop(-1);
    if (cancelFd_ >= 0) close(cancelFd_);
}

void ConnectThreadLoop::Cancel()
{
    if (cancelled_.exchange(true)) return;
    if (cancelFd_ >= 0) Signal(cancelFd_);
}

bool ConnectThreadLoop::Iterate()
{
    SetThreadName("ConnectThreadLoop");
    result_ = kUnderWay;
    const auto resolution = Resolve();
    const int fd = resolution ? ConnectAny(*resolution) : -1;
    // Handed over only when not cancelled; the owner closes the socket after joining us, so a
    // descriptor handed over just before a cancel is closed as well.
    if (fd >= 0 && !IsCancelled()) {
        socket_->Adopt(fd);
        error_ = DataSocket::kNoError;
        result_ = kConnected;
    } else {
        if (fd >= 0) close(fd);
        result_ = kFailed;
    }
    return false;
}

bool ConnectThreadLoop::WaitFor(int fd, short events)
{
    pollfd watched[2] = {{fd, events, 0}, {cancelFd_, POLLIN, 0}};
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
    if (resolution->doneFd < 0 || cancelFd_ < 0) {
        error_ = DataSocket::kSocketFailed;
        return nullptr;
    }
    // getaddrinfo cannot be interrupted: a cancelled attempt leaves it running detached.
    std::thread([resolution, host = host_, port = port_] {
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
        error_ = DataSocket::kResolveFailed;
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
            error_ = DataSocket::kSocketFailed;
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
        error_ = error ? DataSocket::ErrorFromErrno(error) : DataSocket::kOtherError;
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
    queue_.Clear();
    queuedBytes_ = 0;
    {
        std::lock_guard<std::mutex> lock(stepLock_);
        active_ = true;
        error_ = kNone;
        begin_ = end_ = 0;
    }
    CThreadLoop::Resume();
}

// A parked loop serves no connection: the error of the last one goes too, or a connection made
// before the next resume (from inside the disconnect's notice) would take it for its own.
void ReceiveThreadLoop::Park()
{
    Pause();
    std::lock_guard<std::mutex> lock(stepLock_);
    active_ = false;
    error_ = kNone;
}

void ReceiveThreadLoop::Fail(Error error)
{
    error_ = error;
    Pause();
}

bool ReceiveThreadLoop::Iterate()
{
    if (!named_) {
        SetThreadName("ReceiveThreadLoop");
        named_ = true;
    }
    std::lock_guard<std::mutex> lock(stepLock_);
    if (!active_) return true;  // parked between the run check and this step
    if (!socket_->IsOpen()) {
        Pause();
        return true;
    }
    if (!Fill(kMessageHeaderBytes)) {
        Fail(kHeaderReadFailed);
        return true;
    }
    const uint8_t* header = buffer_.data() + begin_;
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
    error_ = kNone;
    const size_t buffered = std::min(size, end_ - begin_);
    std::memcpy(out, buffer_.data() + begin_, buffered);
    begin_ += buffered;
    if (buffered < size) {
        // The rest of a large message is read in place; a small one comes through the buffer.
        const size_t rest = size - buffered;
        const bool read =
            rest >= kReadAheadBytes ? socket_->ReceiveAll(out + buffered, int(rest)) : Fill(rest);
        if (!read) {
            Fail(kHeaderReadFailed);
            return true;
        }
        if (rest < kReadAheadBytes) {
            std::memcpy(out + buffered, buffer_.data() + begin_, rest);
            begin_ += rest;
        }
    }
    if (!WaitForQueueSpace()) return true;
    queuedBytes_ += size;
    queue_.Put(std::move(message));
    return true;
}

std::unique_ptr<CThreadMessage> ReceiveThreadLoop::Take()
{
    std::unique_ptr<CThreadMessage> message = queue_.Get(0);
    if (message) queuedBytes_ -= static_cast<CDataMessage&>(*message).data.size();
    return message;
}

// Reads what has arrived, in large pieces: one system call per message would cost more than
// the rest of the client's work on a stream of small sample batches. count <= kReadAheadBytes.
bool ReceiveThreadLoop::Fill(size_t count)
{
    if (end_ - begin_ >= count) return true;
    if (buffer_.empty()) buffer_.resize(kReadAheadBytes);
    if (begin_ + count > buffer_.size()) {
        std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
        end_ -= begin_;
        begin_ = 0;
    }
    while (end_ - begin_ < count) {
        const int n = socket_->ReceiveSome(buffer_.data() + end_, int(buffer_.size() - end_));
        if (n <= 0) return false;
        end_ += size_t(n);
    }
    return true;
}

// A peer faster than the main thread waits in the socket (TCP flow control slows it down)
// instead of filling our memory. One message always fits, however large.
bool ReceiveThreadLoop::WaitForQueueSpace()
{
    while (queuedBytes_.load() > kMaxQueuedBytes) {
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
    queue_.Clear();
    {
        std::lock_guard<std::mutex> lock(stepLock_);
        active_ = true;
        error_ = 0;
    }
    CThreadMessageLoop::Resume();
}

void SendThreadLoop::Park()
{
    Pause();
    std::lock_guard<std::mutex> lock(stepLock_);
    active_ = false;
    error_ = 0;
}

bool SendThreadLoop::ProcessMessage(std::unique_ptr<CThreadMessage>& message)
{
    std::lock_guard<std::mutex> lock(stepLock_);
    if (!active_) return true;  // dropped: the connection it was meant for is gone
    if (!socket_->IsOpen()) {
        Pause();
        return true;
    }
    const auto& bytes = static_cast<CDataMessage&>(*message).data;
    if (socket_->SendAll(bytes.data(), int(bytes.size()))) {
        error_ = 0;
    } else {
        error_ = kSendFailed;
        Pause();
    }
    return true;
}
