/*
 * Exercises DataSocket and DataSocketListener over real TCP connections on 127.0.0.1. LoopbackPeer
 * plays the remote end, and Connected pairs it with a DataSocket that has already connected.
 * BlockedReader parks a thread inside the kernel's receive, so Shutdown and Close are tested
 * against a receive that is really waiting. The tests read GetError after refused connects, peer
 * closes, resets and interrupted sends. Every test that installs a SIGPIPE or SIGUSR1 handler puts
 * the previous one back before it checks its results.
 */
#include "Utils/DataSocket.h"

#include "tests/Utils/RecordingConsoleLogger.h"
#include "tests/support/Loopback.h"
#include "tests/support/WaitUntil.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <pthread.h>
#include <signal.h>
#include <string>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;

// A plain listening socket on 127.0.0.1 with an ephemeral port: the peer of the tests.
class LoopbackPeer {
public:
    LoopbackPeer()
    {
        // The socket is made with SOCK_CLOEXEC and a backlog of 4. A bound port of 0 counts as
        // failure, and ADD_FAILURE only records it, so the test carries on and fails later on its
        // own calls.
        listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int bound = test::BindToLoopback(listener_);
        if (bound == 0 || listen(listener_, 4) != 0) ADD_FAILURE() << "loopback listener";
        port = std::to_string(bound);
    }
    ~LoopbackPeer()
    {
        // conn is -1 before Accept and after CloseConnection, so only a live connection is closed
        // here.
        if (conn >= 0) close(conn);
        close(listener_);
    }
    // Connected calls this only after Connect has returned, so the connection is already waiting
    // in the backlog and accept returns at once.
    void Accept() { conn = accept(listener_, nullptr, nullptr); }
    void Write(const std::string& s)
    {
        // A short write counts as a failure, so each string must go out in one call.
        ASSERT_EQ(write(conn, s.data(), s.size()), ssize_t(s.size()));
    }
    void CloseConnection()
    {
        close(conn);
        conn = -1;
    }
    void Reset()  // closes with a reset instead of an orderly end
    {
        // Linger switched on with a zero timeout makes the following close abort the connection,
        // so the DataSocket meets a reset rather than an end of stream.
        linger l{1, 0};
        setsockopt(conn, SOL_SOCKET, SO_LINGER, &l, sizeof(l));
        CloseConnection();
    }

    std::string port;
    // Public so that tests can set options on the accepted end and read raw bytes from it.
    int conn = -1;

private:
    int listener_;
};

std::string ClosedPort()
{
    return std::to_string(test::ClosedLoopbackPort());
}

struct Connected {
    // Declared before socket, so the listener and its port exist before the constructor connects.
    LoopbackPeer peer;
    DataSocket socket;
    Connected()
    {
        // EXPECT rather than ASSERT, because a fatal assertion cannot return out of a constructor.
        EXPECT_TRUE(socket.Connect("127.0.0.1", peer.port));
        peer.Accept();
    }
};

// A thread that receives 16 bytes from the socket, and can tell when it is blocked in the
// kernel's receive: what a test does next then really meets a blocked receive.
class BlockedReader {
public:
    // The thread starts at once and stores its kernel thread id so that WaitUntilBlocked can find
    // it under /proc.
    explicit BlockedReader(DataSocket& socket)
        : thread_([this, &socket] {
              tid_ = gettid();
              char buffer[16];
              received = socket.ReceiveAll(buffer, 16);
          })
    {
    }
    // Joining here keeps the thread from outliving the socket it references. A test must wake the
    // receive first, with Shutdown or Close, or this destructor waits forever.
    ~BlockedReader() { Join(); }

    // The thread's system call, as /proc shows it, is the receive.
    bool WaitUntilBlocked()
    {
        // The first field of /proc's syscall file is the call number, compared as text. The check
        // relies on ReceiveAll's wait showing up as SYS_recvfrom.
        const std::string recvfrom = std::to_string(SYS_recvfrom);
        // tid_ != 0 covers the moment before the thread has stored its id. The 10 s bound turns a
        // reader that never blocks into a false result instead of a hang.
        return test::WaitUntil([&] { return tid_ != 0 && CurrentSyscall() == recvfrom; }, 10s);
    }
    void Join()
    {
        if (thread_.joinable()) thread_.join();
    }

    // Starts true, so a reader thread that never finishes its receive cannot pass the tests'
    // EXPECT_FALSE.
    std::atomic<bool> received{true};

private:
    // The number of the system call the thread is blocked in, or "running".
    std::string CurrentSyscall() const
    {
        // If the file cannot be opened, number stays empty and never equals a call number.
        std::ifstream in("/proc/self/task/" + std::to_string(tid_) + "/syscall");
        std::string number;
        in >> number;
        return number;
    }

    std::atomic<pid_t> tid_{0};
    std::thread thread_;
};

TEST(DataSocket, NewSocketIsClosedWithoutError)
{
    DataSocket socket;
    EXPECT_FALSE(socket.IsOpen());
    EXPECT_EQ(socket.GetError(), 0);
    EXPECT_EQ(socket.GetPeerAddress(), "");
}

TEST(DataSocket, ConnectFailures)
{
    struct Case {
        const char* name;
        std::string host, service;
        int code;
    };
    // Each case needs a fresh socket, and a failed Connect must leave it closed with a specific
    // error code.
    const Case cases[] = {
        {"refused port", "127.0.0.1", ClosedPort(), DataSocket::kConnectFailed},
        {"unresolvable service", "127.0.0.1", "notaport", DataSocket::kResolveFailed},
    };
    for (const Case& c : cases) {
        DataSocket socket;
        EXPECT_FALSE(socket.Connect(c.host, c.service)) << c.name;
        EXPECT_EQ(socket.GetError(), c.code) << c.name;
        EXPECT_FALSE(socket.IsOpen()) << c.name;
    }
}

TEST(DataSocket, ConnectedSocketKnowsItsLoopbackPeer)
{
    Connected c;
    EXPECT_EQ(c.socket.GetError(), 0);
    EXPECT_EQ(c.socket.GetPeerAddress(), "127.0.0.1");
    EXPECT_EQ(c.socket.GetPeerName(), "127.0.0.1");
    EXPECT_TRUE(c.socket.IsLoopbackPeer());
    // Close also clears the peer's address and name, so the loopback check turns false.
    c.socket.Close();
    EXPECT_EQ(c.socket.GetPeerAddress(), "");
    EXPECT_EQ(c.socket.GetPeerName(), "");
    EXPECT_FALSE(c.socket.IsLoopbackPeer());
}

TEST(DataSocket, ZeroCountsAndClosedSocket)
{
    Connected c;
    char byte = 0;
    // A zero-byte receive succeeds while a zero-byte send returns false, and neither sets an
    // error. Once closed, both calls fail and still leave the error at 0.
    EXPECT_TRUE(c.socket.ReceiveAll(&byte, 0));
    EXPECT_FALSE(c.socket.SendAll(&byte, 0));
    EXPECT_EQ(c.socket.GetError(), 0);
    c.socket.Close();
    EXPECT_FALSE(c.socket.ReceiveAll(&byte, 1));
    EXPECT_FALSE(c.socket.SendAll(&byte, 1));
    EXPECT_EQ(c.socket.GetError(), 0);
}

TEST(DataSocket, SplitReceiveCompletes)
{
    Connected c;
    // The 16 bytes arrive in two writes of 10 and 6 bytes, 20 ms apart, so ReceiveAll must keep
    // receiving until the buffer is full.
    std::thread writer([&] {
        c.peer.Write("0123456789");
        std::this_thread::sleep_for(20ms);
        c.peer.Write("abcdef");
    });
    char buffer[16];
    EXPECT_TRUE(c.socket.ReceiveAll(buffer, 16));
    writer.join();
    EXPECT_EQ(std::string(buffer, 16), "0123456789abcdef");
}

TEST(DataSocket, PeerCloseMidBlockGivesPeerClosed)
{
    Connected c;
    // Only 10 of the 16 wanted bytes arrive before the orderly close, and the partial data is
    // reported as kPeerClosed.
    c.peer.Write("0123456789");
    c.peer.CloseConnection();
    char buffer[16];
    EXPECT_FALSE(c.socket.ReceiveAll(buffer, 16));
    EXPECT_EQ(c.socket.GetError(), DataSocket::kPeerClosed);
}

TEST(DataSocket, ShutdownFromAnotherThreadWakesBlockedReceive)
{
    Connected c;
    BlockedReader reader(c.socket);
    EXPECT_TRUE(reader.WaitUntilBlocked());
    // Shutdown wakes the blocked receive with kPeerClosed but leaves the descriptor open.
    c.socket.Shutdown();
    reader.Join();
    EXPECT_FALSE(reader.received);
    EXPECT_EQ(c.socket.GetError(), DataSocket::kPeerClosed);
    EXPECT_TRUE(c.socket.IsOpen());
}

TEST(DataSocket, CloseWaitsForBlockedReceiveToLetGo)
{
    Connected c;
    BlockedReader reader(c.socket);
    EXPECT_TRUE(reader.WaitUntilBlocked());
    c.socket.Close();  // no shutdown first: Close itself must wake and wait out the reader
    EXPECT_FALSE(c.socket.IsOpen());
    reader.Join();
    EXPECT_FALSE(reader.received);
}

// Global because the handler is a capture-less lambda converted to a plain function pointer.
std::atomic<int> g_sigpipes{0};

TEST(DataSocket, SendToResetPeerFailsWithoutSigpipe)
{
    struct sigaction counting {
    }, previous{};
    counting.sa_handler = [](int) { ++g_sigpipes; };
    sigaction(SIGPIPE, &counting, &previous);
    Connected c;
    // The reset makes later sends fail, and the SIGPIPE count shows whether any failing send
    // raised the signal.
    c.peer.Reset();
    const std::vector<char> block(65536, 'x');
    bool sent = true;
    // Sending is repeated, up to 100 blocks of 64 KiB each, because the first sends can still
    // succeed into the local buffer before the reset is seen.
    for (int i = 0; i < 100 && sent; ++i) sent = c.socket.SendAll(block.data(), int(block.size()));
    sigaction(SIGPIPE, &previous, nullptr);
    EXPECT_FALSE(sent);
    // Either code is accepted for a send to a reset peer.
    EXPECT_TRUE(c.socket.GetError() == DataSocket::kReset ||
                c.socket.GetError() == DataSocket::kOtherError)
        << c.socket.GetError();
    EXPECT_EQ(g_sigpipes, 0);
}

TEST(DataSocket, SignalsDuringBlockedSendDoNotDropConnection)
{
    struct sigaction interrupting {
    }, previous{};
    interrupting.sa_handler = [](int) {};  // no SA_RESTART: a blocked send returns EINTR
    sigaction(SIGUSR1, &interrupting, &previous);
    Connected c;
    // 16 MiB is far more than the socket buffers hold, so the send blocks while the peer is not
    // reading.
    const std::vector<char> block(16 << 20, 'y');
    std::atomic<bool> sent{false}, done{false};
    std::thread sender([&] {
        sent = c.socket.SendAll(block.data(), int(block.size()));
        done = true;
    });
    // The peer does not read yet, so the send blocks on a full buffer; interrupt it repeatedly.
    for (int i = 0; i < 10 && !done; ++i) {
        std::this_thread::sleep_for(10ms);
        // Up to 10 signals, 10 ms apart, each of which can interrupt the blocked send with EINTR.
        pthread_kill(sender.native_handle(), SIGUSR1);
    }
    const timeval bound{5, 0};  // a sender that gave up must not leave this read blocked
    setsockopt(c.peer.conn, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof(bound));
    std::vector<char> in(1 << 16);
    size_t total = 0;
    while (total < block.size()) {
        const ssize_t n = read(c.peer.conn, in.data(), in.size());
        // The loop stops on error, timeout or end of stream, or once the sender has finished with
        // a failure, so it never waits for bytes that will not come.
        if (n <= 0 || (done && !sent)) break;
        total += size_t(n);
    }
    sender.join();
    sigaction(SIGUSR1, &previous, nullptr);
    EXPECT_TRUE(sent);
    // Every byte arriving exactly once shows that interrupted sends were resumed without losing or
    // repeating data.
    EXPECT_EQ(total, block.size());
}

TEST(DataSocketListener, AcceptsLoopbackConnection)
{
    setenv("VEXA_TESTING", "1", 1);
    DataSocketListener listener;
    const std::string port = ClosedPort();
    ASSERT_TRUE(listener.Listen(port.c_str()));
    DataSocket client;
    ASSERT_TRUE(client.Connect("127.0.0.1", port));
    // Accept hands over ownership of the served socket, or returns null.
    std::unique_ptr<DataSocket> served = listener.Accept();
    ASSERT_NE(served, nullptr);
    ASSERT_TRUE(client.SendAll("ping", 4));
    char buffer[4];
    ASSERT_TRUE(served->ReceiveAll(buffer, 4));
    EXPECT_EQ(std::string(buffer, 4), "ping");
    EXPECT_TRUE(served->IsLoopbackPeer());
}

TEST(DataSocketListener, InterruptWakesAccept)
{
    setenv("VEXA_TESTING", "1", 1);
    DataSocketListener listener;
    const std::string port = ClosedPort();
    ASSERT_TRUE(listener.Listen(port.c_str()));
    std::atomic<bool> returned{false};
    std::unique_ptr<DataSocket> accepted;
    std::thread acceptor([&] {
        accepted = listener.Accept();
        returned = true;
    });
    // The pause lets the acceptor reach Accept before Interrupt is called.
    std::this_thread::sleep_for(20ms);
    listener.Interrupt();
    acceptor.join();
    EXPECT_TRUE(returned);
    // An interrupted Accept returns null rather than a socket.
    EXPECT_EQ(accepted, nullptr);
}

TEST(DataSocketListener, BusyPortIsWarnedAboutOnConsoleLoggers)
{
    // Both are static because the logger chain keeps the recorder's address. The comma expression
    // registers the recorder once per process, even when the test repeats.
    static std::vector<std::string> lines;
    static RecordingConsoleLogger recorder("sink", lines);  // the chain keeps it for good
    static const bool added = (AddConsoleLogger(&recorder), true);
    (void)added;
    // Clears lines recorded by earlier runs or other tests.
    lines.clear();
    LoopbackPeer busy;  // listening on 127.0.0.1; a "localhost" that also means ::1 may bind there
    DataSocketListener listener;
    // The port is already held by busy, so bind fails. Only the logged warning is checked, not the
    // return value.
    listener.Listen(busy.port.c_str());
    const std::string head = "sink|VEXA|WARNING|Listen|Utils/DataSocket.cpp|";
    const std::string text = "|Unable to bind listener socket to port # " + busy.port + ". Error " +
                             std::to_string(EADDRINUSE) + " at bind().";
    // Only the prefix and the suffix are matched, so the field between head and text is not
    // checked.
    const bool found = std::any_of(lines.begin(), lines.end(), [&](const std::string& l) {
        return l.compare(0, head.size(), head) == 0 && l.size() > text.size() &&
               l.compare(l.size() - text.size(), text.size(), text) == 0;
    });
    EXPECT_TRUE(found) << (lines.empty() ? "no warning" : lines[0]);
}

TEST(DataSocketListener, NullServiceOrNothingToListenOn)
{
    DataSocketListener listener;
    // A null service makes Listen fail, and Accept on a listener that never listened returns null.
    EXPECT_FALSE(listener.Listen(nullptr));
    EXPECT_EQ(listener.Accept(), nullptr);
}

}  // namespace
