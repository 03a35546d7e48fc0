#pragma once
// The three threads of TransportTCP: one connect thread per attempt, and a receive and a send
// thread for the transport's lifetime. They touch the socket only; everything they produce is
// picked up by the transport on its polling thread.
#include "Utils/CThreadLoop.h"
#include "Utils/CThreadMessageLoop.h"
#include "Utils/CThreadMessageQueue.h"
#include "Utils/DataSocket.h"

#include <atomic>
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

// The steps of the receive and send loops run under a lock and only while the loop is active,
// so that Park() can make sure that neither touches the socket any more before it is closed.
class ReceiveThreadLoop : public CThreadLoop {
public:
    enum Error : int {
        kNone = 0,
        kHeaderReadFailed = 1,
        kBadMagic = 2,
        kPayloadTooLarge = 5,
    };

    explicit ReceiveThreadLoop(DataSocket* socket) : socket_(socket) {}
    ~ReceiveThreadLoop() override;

    void Resume() override;  // drops queued messages first
    // Pauses and waits until a step in progress has ended; shut the socket down first so that
    // a blocked read returns.
    void Park();
    int GetError() const { return error_.load(); }
    // The oldest received message, or null.
    std::unique_ptr<CThreadMessage> Take();
    uint32_t QueuedCount() { return queue_.Count(); }

protected:
    bool Iterate() override;

private:
    void Fail(Error error);
    bool Fill(size_t count);
    bool WaitForQueueSpace();

    DataSocket* const socket_;
    CThreadMessageQueue queue_;
    std::atomic<uint64_t> queuedBytes_{0};
    std::mutex stepLock_;
    bool active_ = false;  // guarded by stepLock_
    std::atomic<int> error_{kNone};
    bool named_ = false;  // the loop's own thread only
    // Read ahead from the socket, guarded by stepLock_; bytes begin_ to end_ are unused yet.
    std::vector<uint8_t> buffer_;
    size_t begin_ = 0;
    size_t end_ = 0;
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
