#include "Utils/TransportTCPLoops.h"

#include "ServerAPI/InvalidBufferFormat.h"
#include "ServerAPI/MessageHeader.h"
#include "ServerAPI/WireBytes.h"
#include "ServerAPI/WireSampleList.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace {

constexpr size_t kReadAheadBytes = 256 << 10;
// A recycled message larger than this is freed instead: a rare large message stays no longer.
constexpr size_t kMaxPooledMessageBytes = 1 << 20;
// At the cap, the receive thread waits until this much came back (or everything did): each
// wake-up costs both threads a system call, and a thread switch on the receiving core.
constexpr uint64_t kWakeBytes = ReceiveThreadLoop::kMaxMessageBytes / 16;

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

void SampleTimes::Add(const SampleTimes& other)
{
    if (other.any && (!any || other.newestNs > newestNs)) newestNs = other.newestNs;
    any = any || other.any;
    malformed = malformed || other.malformed;
}

void ReceivedMessage::ReadSampleTimes(const uint8_t* frame)
{
    sampleTimes = SampleTimes{};
    if (Wire::LoadU32(frame + kMessageCodeOffset) != IRC_METRICVALUES) return;
    try {
        const WireSampleList list(frame + kMessageHeaderBytes, data.size() - kMessageHeaderBytes);
        uint64_t newest = 0;
        for (uint32_t i = 0; i < list.Count(); ++i) newest = std::max(newest, list.SampleTimeNs(i));
        sampleTimes.any = list.Count() != 0;
        sampleTimes.newestNs = newest;
    } catch (const InvalidBufferFormat&) {
        sampleTimes.malformed = true;
    }
}

namespace {

// What a received message costs besides its data: the object and two heap blocks' headers.
constexpr uint64_t kMessageOverheadBytes = sizeof(ReceivedMessage) + 32;

uint64_t Footprint(size_t capacity)
{
    return kMessageOverheadBytes + capacity;
}

uint64_t Footprint(const ReceivedMessage& message)
{
    return Footprint(message.data.capacity());
}

}  // namespace

ReceiveThreadLoop::~ReceiveThreadLoop()
{
    Stop(-1);
}

void ReceiveThreadLoop::Resume()
{
    SampleTimes stale;
    Recycle(TakeAll(stale));
    {
        std::lock_guard<std::mutex> lock(stepLock_);
        active_ = true;
        error_ = kNone;
        begin_ = end_ = 0;
        KeepAsSpare(std::move(received_));  // read for a connection that is gone
        receivedTimes_ = SampleTimes{};
    }
    CThreadLoop::Resume();
}

// A parked loop serves no connection: the error of the last one goes too, or a connection made
// before the next resume (from inside the disconnect's notice) would take it for its own.
void ReceiveThreadLoop::Park()
{
    Pause();
    WakeWaiter();
    std::lock_guard<std::mutex> lock(stepLock_);
    active_ = false;
    error_ = kNone;
    KeepAsSpare(std::move(received_));
    receivedTimes_ = SampleTimes{};
}

void ReceiveThreadLoop::KeepAsSpare(MessageChain messages)
{
    spare_.Prepend(std::move(messages));
}

std::unique_ptr<ReceivedMessage> ReceiveThreadLoop::TakeSpare()
{
    return std::unique_ptr<ReceivedMessage>(
        static_cast<ReceivedMessage*>(spare_.PopFront().release()));
}

bool ReceiveThreadLoop::Stop(int timeoutMs)
{
    stop_.Set();
    WakeWaiter();  // a wait for memory ends before the stop's resume takes the step lock
    return CThreadLoop::Stop(timeoutMs);
}

void ReceiveThreadLoop::WakeWaiter()
{
    // Under the lock: the waiter tests the loop's state under it before it waits.
    std::lock_guard<std::mutex> lock(memoryLock_);
    recycled_.notify_all();
}

void ReceiveThreadLoop::Fail(Error error)
{
    Publish();  // the transport hands on everything read before the failure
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
    // A step takes every message whose header has been read ahead, so that the loop's own
    // checks are paid per read, not per message.
    while (ReceiveMessage() && end_ - begin_ >= kMessageHeaderBytes) {
    }
    return true;
}

bool ReceiveThreadLoop::ReceiveMessage()
{
    if (!Fill(kMessageHeaderBytes)) {
        Fail(kHeaderReadFailed);
        return false;
    }
    const uint8_t* header = buffer_.data() + begin_;
    if (Wire::LoadU32(header) != kMessageMagic) {
        Fail(kBadMagic);
        return false;
    }
    // Any peer can send any length: bound it before allocating.
    const uint64_t length = Wire::LoadU32(header + kMessageLengthOffset);
    if (length > kMaxPayloadBytes) {
        Fail(kPayloadTooLarge);
        return false;
    }
    const size_t size = kMessageHeaderBytes + length;
    std::unique_ptr<ReceivedMessage> message = Acquire(size);
    if (!message) return false;
    uint8_t* out = message->data.data();
    error_ = kNone;
    const size_t buffered = std::min(size, end_ - begin_);
    // Read where the socket's bytes are still in this thread's cache, not from the fresh copy.
    if (buffered == size) message->ReadSampleTimes(buffer_.data() + begin_);
    std::memcpy(out, buffer_.data() + begin_, buffered);
    begin_ += buffered;
    if (buffered < size) {
        // The rest of a large message is read in place; a small one comes through the buffer.
        const size_t rest = size - buffered;
        bool read = false;
        if (rest >= kReadAheadBytes) {
            Publish();
            read = socket_->ReceiveAll(out + buffered, int(rest));
        } else if (Fill(rest)) {
            std::memcpy(out + buffered, buffer_.data() + begin_, rest);
            begin_ += rest;
            read = true;
        }
        if (!read) {
            spare_.PushFront(std::move(message));
            Fail(kHeaderReadFailed);
            return false;
        }
        message->ReadSampleTimes(out);
    }
    receivedTimes_.Add(message->sampleTimes);
    received_.PushBack(std::move(message));
    return true;
}

std::unique_ptr<ReceivedMessage> ReceiveThreadLoop::Acquire(size_t size)
{
    for (;;) {
        if (spare_.Empty()) {
            std::lock_guard<std::mutex> lock(memoryLock_);
            spare_ = std::move(pool_);
            pooledBytes_ = 0;
        }
        std::unique_ptr<ReceivedMessage> message = TakeSpare();
        if (message && message->data.capacity() >= size) {
            // Resized without touching its bytes when it held this size before.
            message->data.resize(size);
            return message;
        }
        const uint64_t more = message ? size - message->data.capacity() : Footprint(size);
        switch (Reserve(more)) {
        case Reservation::kGranted:
            if (!message) message = std::make_unique<ReceivedMessage>();
            message->data.clear();  // so that growing copies nothing
            message->data.reserve(size);
            message->data.resize(size);
            return message;
        case Reservation::kRecycledFirst:
            // At the cap a message too small for this one is freed, not grown.
            if (message) Drop(std::move(message));
            continue;
        case Reservation::kStopped:
            if (message) spare_.PushFront(std::move(message));
            return nullptr;
        }
    }
}

ReceiveThreadLoop::Reservation ReceiveThreadLoop::Reserve(uint64_t bytes)
{
    Publish();  // only what was handed over can come back
    std::unique_lock<std::mutex> lock(memoryLock_);
    while (ownedBytes_ + bytes > kMaxMessageBytes) {
        if (!spare_.Empty() || RecycledEnough()) return Reservation::kRecycledFirst;
        if (outstanding_ == 0) break;  // nothing will come back: one message always fits
        if (!IsResumed() || IsStopping()) return Reservation::kStopped;
        waiting_ = true;
        recycled_.wait(lock);
        waiting_ = false;
    }
    ownedBytes_ += bytes;
    return Reservation::kGranted;
}

bool ReceiveThreadLoop::RecycledEnough() const
{
    return !pool_.Empty() && (pooledBytes_ >= kWakeBytes || outstanding_ == 0);
}

void ReceiveThreadLoop::Drop(std::unique_ptr<ReceivedMessage> message)
{
    std::lock_guard<std::mutex> lock(memoryLock_);
    ownedBytes_ -= Footprint(*message);
}

void ReceiveThreadLoop::Publish()
{
    if (received_.Empty()) return;
    std::lock_guard<std::mutex> lock(memoryLock_);
    outstanding_ += received_.Count();
    queuedTimes_.Add(receivedTimes_);
    receivedTimes_ = SampleTimes{};
    queue_.PutChain(std::move(received_));
}

MessageChain ReceiveThreadLoop::TakeAll(SampleTimes& times)
{
    std::lock_guard<std::mutex> lock(memoryLock_);
    times = std::exchange(queuedTimes_, SampleTimes{});
    return queue_.TakeAll();
}

void ReceiveThreadLoop::Recycle(MessageChain messages)
{
    if (messages.Empty()) return;
    const uint32_t count = messages.Count();
    uint64_t bytes = 0;
    bool large = false;
    for (CThreadMessage* m = messages.Front(); m; m = m->next.get()) {
        m->completion = nullptr;
        const size_t capacity = static_cast<const ReceivedMessage*>(m)->data.capacity();
        bytes += Footprint(capacity);
        large = large || capacity > kMaxPooledMessageBytes;
    }
    MessageChain dropped;  // too large to keep; freed after the lock is released
    uint64_t droppedBytes = 0;
    if (large) {
        MessageChain kept;
        while (std::unique_ptr<CThreadMessage> m = messages.PopFront()) {
            const auto& message = static_cast<const ReceivedMessage&>(*m);
            if (message.data.capacity() > kMaxPooledMessageBytes) {
                droppedBytes += Footprint(message);
                dropped.PushBack(std::move(m));
            } else {
                kept.PushBack(std::move(m));
            }
        }
        messages = std::move(kept);
    }
    std::lock_guard<std::mutex> lock(memoryLock_);
    outstanding_ -= count;
    ownedBytes_ -= droppedBytes;
    pooledBytes_ += bytes - droppedBytes;
    pool_.Prepend(std::move(messages));
    // Under the lock: the waiter may otherwise end and the loop be destroyed before the call.
    if (waiting_ && (droppedBytes != 0 || RecycledEnough())) recycled_.notify_all();
}

// Reads what has arrived, in large pieces: one system call per message would cost more than
// the rest of the client's work on a stream of small sample batches. count <= kReadAheadBytes.
bool ReceiveThreadLoop::Fill(size_t count)
{
    if (end_ - begin_ >= count) return true;
    Publish();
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
