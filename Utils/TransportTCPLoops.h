#pragma once
// The three threads of TransportTCP: one connect thread per attempt, and a receive and a send
// thread for the transport's lifetime. They touch the socket only; everything they produce is
// picked up by the transport on its polling thread.
#include "Utils/CDataMessage.h"
#include "Utils/CThreadLoop.h"
#include "Utils/CThreadMessageLoop.h"
#include "Utils/CThreadMessageQueue.h"
#include "Utils/DataSocket.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// One connection attempt: resolves, then connects a non-blocking descriptor while watching a
// cancel descriptor, so that Cancel() ends the attempt at once. The resolver runs on a thread
// of its own that is abandoned, not joined, when the attempt is cancelled: it only holds state
// that it shares with the attempt.
class ConnectThreadLoop : public CThreadLoop {
public:
    enum Result : int { kConnected = 0, kFailed = 1, kUnderWay = 2 };

    ConnectThreadLoop(std::string host, std::string port, DataSocket* socket);
    ~ConnectThreadLoop() override;

    void Cancel();
    int GetResult() const { return result_.load(); }
    int GetError() const { return error_.load(); }  // a DataSocket error code

protected:
    bool Iterate() override;

private:
    struct Resolution;

    // The resolved address list, or null when cancelled or failed (error_ set).
    std::shared_ptr<Resolution> Resolve();
    // A connected blocking descriptor, or -1 (error_ set unless cancelled).
    int ConnectAny(const Resolution& resolution);
    bool IsCancelled() const { return cancelled_.load(); }
    // Waits until fd is ready for `events` or the attempt is cancelled; false when cancelled.
    bool WaitFor(int fd, short events);

    const std::string host_;
    const std::string port_;
    DataSocket* const socket_;
    const int cancelFd_;  // eventfd
    std::atomic<bool> cancelled_{false};
    std::atomic<int> result_{kFailed};
    std::atomic<int> error_{DataSocket::kNoError};
};

// What the transport needs to know of received messages before it hands the first one on:
// the newest sample time of the metric-values messages among them, and whether one of those
// breaks the layout.
struct SampleTimes {
    bool any = false;  // a metric-values message with at least one sample
    uint64_t newestNs = 0;
    bool malformed = false;

    void Add(const SampleTimes& other);
};

// A message as the receive loop hands it over. A metric-values message is read once on the
// receive thread, while its bytes are fresh in that thread's cache.
class ReceivedMessage final : public CDataMessage {
public:
    ReceivedMessage() : CDataMessage(std::vector<uint8_t>()) {}

    // Sets sampleTimes; frame: the bytes of the data or an identical copy.
    void ReadSampleTimes(const uint8_t* frame);

    SampleTimes sampleTimes;
};

// The steps of the receive and send loops run under a lock and only while the loop is active,
// so that Park() can make sure that neither touches the socket any more before it is closed.
//
// Received messages are recycled: the polling thread takes them all at once and gives them
// back, and the receive thread refills them, so that a steady stream allocates nothing. Their
// memory is capped: every message that the loop made and has not freed counts with what it
// allocated, whether queued, taken, pooled or being filled; at the cap the receive thread waits
// for messages to come back (the peer then waits in TCP flow control). One message always fits.
// Giving back costs the polling thread one splice, and wakes the receive thread only once a
// good part of the cap came back, not for every portion.
class ReceiveThreadLoop : public CThreadLoop {
public:
    enum Error : int {
        kNone = 0,
        kHeaderReadFailed = 1,
        kBadMagic = 2,
        kPayloadTooLarge = 5,
    };

    // What received messages may hold at once. A console client's main loop polls every 10 ms
    // and may sleep for most of that: a fast stream must not wait in the socket meanwhile.
    static constexpr uint64_t kMaxMessageBytes = 48 << 20;

    explicit ReceiveThreadLoop(DataSocket* socket) : socket_(socket) {}
    ~ReceiveThreadLoop() override;

    void Resume() override;  // recycles the queued messages first
    // Pauses and waits until a step in progress has ended; shut the socket down first so that
    // a blocked read returns.
    void Park();
    bool Stop(int timeoutMs) override;
    int GetError() const { return error_.load(); }
    // Every received message not taken yet, oldest first, each a ReceivedMessage, and what
    // they tell of sample times.
    MessageChain TakeAll(SampleTimes& times);
    // Gives taken messages back for reuse.
    void Recycle(MessageChain messages);
    uint32_t QueuedCount() { return queue_.Count(); }

protected:
    bool Iterate() override;

private:
    void Fail(Error error);
    bool Fill(size_t count);
    // Reads one message into received_; false when the step must end (failed or parked).
    bool ReceiveMessage();
    // A message whose data holds `size` bytes; null when the loop was parked or stopped while
    // it waited for memory.
    std::unique_ptr<ReceivedMessage> Acquire(size_t size);
    enum class Reservation { kGranted, kRecycledFirst, kStopped };
    // Counts `bytes` more against the cap, waiting for room. At the cap, messages given back
    // are used first; kStopped when the loop was parked or stopped meanwhile.
    Reservation Reserve(uint64_t bytes);
    // True when memory came back that a wait in Reserve should take; under memoryLock_.
    bool RecycledEnough() const;
    void Drop(std::unique_ptr<ReceivedMessage> message);  // frees it
    void KeepAsSpare(MessageChain messages);
    std::unique_ptr<ReceivedMessage> TakeSpare();  // null when there is none
    // Queues what has been read: before every read that may block, so nothing waits behind it.
    void Publish();
    void WakeWaiter();

    DataSocket* const socket_;
    CThreadMessageQueue queue_;
    std::mutex stepLock_;
    bool active_ = false;  // guarded by stepLock_
    std::atomic<int> error_{kNone};
    bool named_ = false;  // the loop's own thread only
    // Read ahead from the socket, guarded by stepLock_; bytes begin_ to end_ are unused yet.
    std::vector<uint8_t> buffer_;
    size_t begin_ = 0;
    size_t end_ = 0;
    // Recycled messages are refilled the portion given back last first: it is the likeliest to
    // be in a cache.
    MessageChain received_;      // read and not yet queued, guarded by stepLock_
    SampleTimes receivedTimes_;  // of received_, guarded by stepLock_
    MessageChain spare_;         // recycled messages taken from the pool, guarded by stepLock_

    std::mutex memoryLock_;
    std::condition_variable recycled_;
    MessageChain pool_;         // recycled messages, guarded by memoryLock_
    uint64_t pooledBytes_ = 0;  // what pool_ holds, guarded by memoryLock_
    uint64_t ownedBytes_ = 0;   // guarded by memoryLock_
    uint32_t outstanding_ = 0;  // queued or taken, guarded by memoryLock_
    bool waiting_ = false;      // for memory, guarded by memoryLock_
    SampleTimes queuedTimes_;   // of the queued messages, guarded by memoryLock_
};

class SendThreadLoop : public CThreadMessageLoop {
public:
    static constexpr int kSendFailed = 4;

    explicit SendThreadLoop(DataSocket* socket) : socket_(socket) {}
    ~SendThreadLoop() override;

    void Resume() override;  // drops queued messages first
    void Park();
    int GetError() const { return error_.load(); }

protected:
    bool ProcessMessage(std::unique_ptr<CThreadMessage>& message) override;

private:
    DataSocket* const socket_;
    std::mutex stepLock_;
    bool active_ = false;  // guarded by stepLock_
    std::atomic<int> error_{0};
};
