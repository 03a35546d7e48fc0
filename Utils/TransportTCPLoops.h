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
    int GetResult() const { return m_result.load(); }
    int GetError() const { return m_error.load(); } // a DataSocket error code

  protected:
    bool Iterate() override;

  private:
    struct Resolution;

    // The resolved address list, or null when cancelled or failed (m_error set).
    std::shared_ptr<Resolution> Resolve();
    // A connected blocking descriptor, or -1 (m_error set unless cancelled).
    int ConnectAny(const Resolution& resolution);
    bool IsCancelled() const { return m_cancelled.load(); }
    // Waits until fd is ready for `events` or the attempt is cancelled; false when cancelled.
    bool WaitFor(int fd, short events);

    const std::string m_host;
    const std::string m_port;
    DataSocket* const m_socket;
    const int m_cancelFd; // eventfd
    std::atomic<bool> m_cancelled{false};
    std::atomic<int> m_result{kFailed};
    std::atomic<int> m_error{DataSocket::kNoError};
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

    explicit ReceiveThreadLoop(DataSocket* socket) : m_socket(socket) {}
    ~ReceiveThreadLoop() override;

    void Resume() override; // drops queued messages first
    // Pauses and waits until a step in progress has ended; shut the socket down first so that
    // a blocked read returns.
    void Park();
    int GetError() const { return m_error.load(); }
    // The oldest received message, or null.
    std::unique_ptr<CThreadMessage> Take();
    uint32_t QueuedCount() { return m_queue.Count(); }

  protected:
    bool Iterate() override;

  private:
    void Fail(Error error);
    bool Fill(size_t count);
    bool WaitForQueueSpace();

    DataSocket* const m_socket;
    CThreadMessageQueue m_queue;
    std::atomic<uint64_t> m_queuedBytes{0};
    std::mutex m_stepLock;
    bool m_active = false; // guarded by m_stepLock
    std::atomic<int> m_error{kNone};
    bool m_named = false; // the loop's own thread only
    // Read ahead from the socket, guarded by m_stepLock; bytes m_begin to m_end are unused yet.
    std::vector<uint8_t> m_buffer;
    size_t m_begin = 0;
    size_t m_end = 0;
};

class SendThreadLoop : public CThreadMessageLoop {
  public:
    static constexpr int kSendFailed = 4;

    explicit SendThreadLoop(DataSocket* socket) : m_socket(socket) {}
    ~SendThreadLoop() override;

    void Resume() override; // drops queued messages first
    void Park();
    int GetError() const { return m_error.load(); }

  protected:
    bool ProcessMessage(std::unique_ptr<CThreadMessage>& message) override;

  private:
    DataSocket* const m_socket;
    std::mutex m_stepLock;
    bool m_active = false; // guarded by m_stepLock
    std::atomic<int> m_error{0};
};
