#pragma once
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// A blocking TCP client socket. One thread may receive while another sends and a third shuts
// the socket down or closes it: Close() waits until no call still uses the descriptor, so a
// late send or receive never reaches a descriptor number the system has handed out again.
class DataSocket {
public:
    enum Error : int {
        kNoError = 0,
        kResolveFailed = 1,
        kSocketFailed = 2,
        kConnectFailed = 3,
        kNoDelayFailed = 4,
        kPeerClosed = 5,
        kTimedOut = 6,
        kRefused = 7,
        kAddressNotAvailable = 8,
        kNetworkUnreachable = 9,
        kReset = 10,
        kOtherError = 11,
    };

    DataSocket() = default;
    ~DataSocket();
    DataSocket(const DataSocket&) = delete;
    DataSocket& operator=(const DataSocket&) = delete;

    // Tries every resolved address in order; on failure GetError() tells the last reason.
    bool Connect(const std::string& host, const std::string& service);
    bool SetNoDelay(int enable);
    bool ReceiveAll(void* destination, int count);
    // One read of what has arrived, at most count bytes: the bytes read, or 0 on failure.
    int ReceiveSome(void* destination, int count);
    bool SendAll(const void* source, int count);
    // Takes over a descriptor that another thread connected; the socket must be closed.
    void Adopt(int fd) { Open(fd); }
    int GetError() const { return error_.load(); }
    // The error code of a failed socket call's errno.
    static Error ErrorFromErrno(int error);
    bool IsOpen() const { return fd_.load() >= 0; }
    // Ends the connection; a receive blocked on another thread returns with kPeerClosed.
    void Shutdown();
    void Close();

    std::string GetPeerAddress();  // dotted IPv4 text, "unknown host", or empty while closed
    std::string GetPeerName();     // numeric host text of any family, or empty
    bool IsLoopbackPeer();

private:
    friend class DataSocketListener;
    class Use;

    void Open(int fd);
    void SetErrorFromErrno(int error);

    std::atomic<int> fd_{-1};
    std::atomic<int> users_{0};  // calls that hold the descriptor right now
    std::atomic<int> error_{kNoError};
    std::mutex textLock_;
    std::string peerAddress_;
    std::string peerName_;
};

// Listening sockets with a blocking accept that another thread can interrupt.
class DataSocketListener {
public:
    DataSocketListener() = default;
    ~DataSocketListener();
    DataSocketListener(const DataSocketListener&) = delete;
    DataSocketListener& operator=(const DataSocketListener&) = delete;

    // Listens on every address of the service; on loopback only unless localOnly is false.
    bool Listen(const char* service, bool localOnly = true);
    // Blocks until a connection arrives; null once interrupted or on failure.
    std::unique_ptr<DataSocket> Accept();
    void Interrupt();
    void CloseAll();

private:
    std::mutex mutex_;  // guards everything below
    int port_ = 0;
    int waiting_ = 0;
    std::vector<int> descriptors_;
};
