/*
 * Drives the TCP transport against a fake server process whose JSON script sets what it sends
 * during and after the handshake. Received messages are handed over only inside Poll, which passes
 * each one to the IConsumer given, so every test polls in a loop, mostly through PollUntil. State
 * and status notices go to a StatusRecorder subscribed in SetUp, which logs them as "state N" and
 * "status N text". The GetState checks beside them show that 2, 0 and 1 mean connecting, connected
 * and disconnected. The transport's own Consume is the sending side and returns false while there
 * is no connection.
 */
#include "Utils/TransportTCP.h"

#include "ServerAPI/InvalidBufferFormat.h"
#include "ServerAPI/MessageHeader.h"
#include "ServerAPI/WireBytes.h"
#include "tests/support/FakeServerProcess.h"
#include "tests/support/Loopback.h"
#include "tests/support/StatusRecorder.h"
#include "tests/support/WaitUntil.h"

#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <stdexcept>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Keeps every message it is handed, whole.
struct RecordingConsumer : IConsumer {
    // Stores a copy and returns true to accept it; a consumer that returns false breaks the
    // connection, as RefusingConsumerBreaksTheConnection shows.
    bool Consume(std::vector<uint8_t>& message) override
    {
        messages.push_back(message);
        return true;
    }
    std::vector<std::vector<uint8_t>> messages;
};

struct TransportFixture : testing::Test {
    // Declared first, so it is destroyed last, after the subscription and the recorder it
    // notifies.
    TransportTCP transport;
    StatusRecorder recorder;
    std::unique_ptr<Subscription> subscription;
    RecordingConsumer consumer;

    void SetUp() override
    {
        // Lets the recorder log the current state number with each notice.
        recorder.readState = [this] { return int(transport.GetState()); };
        subscription = transport.Subscribe(&recorder);
    }

    // Polls the transport between checks of done so messages and notices keep flowing. Returns
    // false if done does not hold within limit.
    bool PollUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 60s)
    {
        return test::WaitUntil(done, limit, [this] { transport.Poll(&consumer); });
    }
};

std::string Hex(const std::vector<uint8_t>& bytes)
{
    // Lowercase, two digits per byte, high nibble first: {0x14, 0x01} gives "1401".
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (uint8_t b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

// A loopback listener whose accept queue is full and never drained: a connect to it hangs in
// SYN retries, like a connect to a slow host.
class StuckListener {
public:
    // A backlog of 0 plus four nonblocking connects fills the accept queue; the pause gives those
    // connects time to reach the queue before a test connects.
    StuckListener()
    {
        listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        port_ = test::BindToLoopback(listener_);
        listen(listener_, 0);
        const sockaddr_in a = test::LoopbackAddress(port_);
        for (int i = 0; i < 4; ++i) {
            const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a);
            fillers_.push_back(fd);
        }
        std::this_thread::sleep_for(50ms);
    }
    ~StuckListener()
    {
        for (int fd : fillers_) close(fd);
        close(listener_);
    }
    int Port() const { return port_; }

private:
    int listener_;
    int port_;
    std::vector<int> fillers_;
};

TEST(TransportTCP, ClientHelloIsMagicVersionReleaseThenZeroes)
{
    // The expected hello is 64 bytes: 10 fixed leading bytes followed by 54 zero bytes.
    const std::vector<uint8_t> hello = TransportTCP::BuildClientHello();
    EXPECT_EQ(Hex(hello), "42564558500000001401" + std::string(108, '0'));
}

TEST_F(TransportFixture, SendsTheHelloAndConnectsAfterNoErrorThenServerInfo)
{
    // The leading sleep holds back the server's replies for 0.3 s, which leaves a window in which
    // the transport is still connecting.
    FakeServerProcess server(R"({"time_limit": 600, "handshake": [{"sleep": 0.3}, 0, 290],
                                 "after_handshake": []})");
    ASSERT_NE(server.Port(), 0);
    std::vector<uint8_t> message = {1, 2, 3};
    EXPECT_FALSE(transport.Consume(message));  // nothing to send to yet
    transport.Connect(server.Address());
    ASSERT_TRUE(server.WaitForLog("\"event\": \"accepted\""));
    ASSERT_TRUE(
        PollUntil([&] { return server.Log().find("\"event\": \"hello\"") != std::string::npos; }));
    EXPECT_NE(server.Log().find("\"hex\": \"42564558500000001401" + std::string(108, '0') + "\""),
              std::string::npos);
    EXPECT_EQ(transport.GetState(), CONNECTION_CONNECTING);
    EXPECT_TRUE(transport.Consume(message));  // accepted during the handshake
    ASSERT_TRUE(PollUntil([&] { return transport.GetState() == CONNECTION_CONNECTED; }));
    // Connect produced "state 2" and the finished handshake "state 0"; none of the handshake
    // replies reached the consumer.
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"state 2", "state 0"}));
    EXPECT_TRUE(consumer.messages.empty());

    transport.Disconnect();
    EXPECT_EQ(recorder.events.back(), "state 1");
    EXPECT_FALSE(transport.Consume(message));
    transport.Disconnect();  // already disconnected: no further notice
    EXPECT_EQ(recorder.events.size(), 3u);
}

TEST_F(TransportFixture, OnePollHandsOverServerTimeThenTheSampleBatches)
{
    FakeServerProcess server(R"({"time_limit": 600, "after_handshake": [],
        "handshake": [{"sleep": 0.4}, 0, 290,
            {"code": 298, "samples": [[1, 1, 1, 5000000000, 0], [2, 2, 2, 7500000000, 1]]},
            {"code": 298, "samples": [[3, 3, 3, 6000000000, 0]]}]})");
    ASSERT_NE(server.Port(), 0);
    transport.Connect(server.Address());
    ASSERT_TRUE(
        PollUntil([&] { return server.Log().find("\"event\": \"hello\"") != std::string::npos; }));
    // The whole sequence goes out in one write 0.4 s after the hello; one poll must take it all.
    ASSERT_TRUE(server.WaitForLog("\"event\": \"sent\""));
    // After waiting until everything has been received, the single Poll below must hand over all
    // of it.
    std::this_thread::sleep_for(1s);
    transport.Poll(&consumer);

    EXPECT_EQ(recorder.events, (std::vector<std::string>{"state 2", "state 0"}));
    ASSERT_EQ(consumer.messages.size(), 3u);
    // The expected server time message is 28 bytes: a 16-byte header with magic and code, then the
    // word 8 at offset 16 and the double 7.5 at offset 20.
    std::vector<uint8_t> serverTime(28);
    Wire::StoreU32(serverTime.data(), kMessageMagic);
    Wire::StoreU32(serverTime.data() + 4, IRC_SERVERTIME);
    Wire::StoreU32(serverTime.data() + 16, 8);
    Wire::StoreF64(serverTime.data() + 20, 7.5);
    EXPECT_EQ(Hex(consumer.messages[0]), Hex(serverTime));
    for (size_t i = 1; i < 3; ++i) {
        EXPECT_EQ(Wire::LoadU32(consumer.messages[i].data() + 4), uint32_t(IRC_METRICVALUES));
        // In handed-over batches the header's length field holds 0, not the payload length.
        EXPECT_EQ(Wire::LoadU32(consumer.messages[i].data() + kMessageLengthOffset), 0u)
            << "read position of message " << i;
    }
    // Each sample takes 40 bytes after the 16-byte header and 8 further bytes, so two samples make
    // 104 bytes and one makes 64.
    EXPECT_EQ(consumer.messages[1].size(), 16u + 8 + 2 * 40);
    EXPECT_EQ(consumer.messages[2].size(), 16u + 8 + 40);
}

TEST_F(TransportFixture, ClosedPortGivesOneConnectionErrorAndStatesTwoThenOne)
{
    // The connect to this port fails and yields exactly one status 3 notice between the two
    // states.
    transport.Connect(L"127.0.0.1:" + std::to_wstring(test::ClosedLoopbackPort()));
    ASSERT_TRUE(PollUntil([&] { return transport.GetState() == CONNECTION_DISCONNECTED; }));
    EXPECT_EQ(recorder.events,
              (std::vector<std::string>{"state 2", "status 3 Connection error", "state 1"}));
}

TEST_F(TransportFixture, UnknownServiceNameIsAResolveFailure)
{
    transport.Connect(L"127.0.0.1:no-such-service-name");  // resolved locally, no lookup sent
    ASSERT_TRUE(PollUntil([&] { return transport.GetState() == CONNECTION_DISCONNECTED; }));
    ASSERT_EQ(recorder.events.size(), 3u);
    EXPECT_EQ(recorder.events[1],
              "status 3 Failed to resolve network address. Check the address or network "
              "connection and try again.");
}

TEST_F(TransportFixture, DisconnectDuringASlowConnectIsPromptAndTheNextConnectGoesElsewhere)
{
    StuckListener stuck;
    FakeServerProcess server(R"({"time_limit": 600, "after_handshake": []})");
    ASSERT_NE(server.Port(), 0);

    transport.Connect(L"127.0.0.1:" + std::to_wstring(stuck.Port()));
    // The predicate never holds, so this just polls for 200 ms while the connect hangs.
    PollUntil([] { return false; }, 200ms);
    ASSERT_EQ(transport.GetState(), CONNECTION_CONNECTING);
    const auto start = Clock::now();
    transport.Disconnect();
    // The connect would hang for minutes; the margin holds on a loaded machine.
    EXPECT_LT(Clock::now() - start, 5s);
    EXPECT_EQ(transport.GetState(), CONNECTION_DISCONNECTED);

    // The new attempt has to reach the new address rather than resume the stuck one: it ends
    // connected, and the server logs a valid hello.
    transport.Connect(server.Address());
    ASSERT_TRUE(PollUntil([&] { return transport.GetState() != CONNECTION_CONNECTING; }));
    EXPECT_EQ(transport.GetState(), CONNECTION_CONNECTED);
    EXPECT_TRUE(server.WaitForLog("\"valid\": true"));
    // Each attempt reports its own states, and the abandoned attempt leaves no status notice.
    EXPECT_EQ(recorder.events,
              (std::vector<std::string>{"state 2", "state 1", "state 2", "state 0"}));
}

TEST_F(TransportFixture, ConnectWithoutDisconnectAbandonsTheAttemptInProgress)
{
    StuckListener stuck;
    FakeServerProcess server(R"({"time_limit": 600, "after_handshake": []})");
    ASSERT_NE(server.Port(), 0);
    transport.Connect(L"127.0.0.1:" + std::to_wstring(stuck.Port()));
    // Connect is called again while the first attempt is still connecting; the second address must
    // win.
    PollUntil([] { return false; }, 100ms);
    transport.Connect(server.Address());
    ASSERT_TRUE(PollUntil([&] { return transport.GetState() == CONNECTION_CONNECTED; }));
}

TEST_F(TransportFixture, ReconnectAfterADisconnectWhileStreamingStartsClean)
{
    // The server accepts two connections in turn and streams samples from the end of the
    // handshake.
    FakeServerProcess server(R"({"time_limit": 600, "connections": 2,
        "samples": {"rate": 0, "start": "handshake", "metrics": 1, "per_metric": 16}})");
    ASSERT_NE(server.Port(), 0);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        // Cleared each round so the count below measures only this connection.
        consumer.messages.clear();
        transport.Connect(server.Address());
        ASSERT_TRUE(PollUntil([&] { return consumer.messages.size() > 200; }))
            << ::testing::PrintToString(recorder.events) << server.Log();
        transport.Disconnect();
        // After Disconnect the transport refuses to send, even a message it has just received.
        EXPECT_FALSE(transport.Consume(consumer.messages.back()));
        // The server serves one client at a time.
        ASSERT_TRUE(server.WaitForLog("\"event\": \"closed\""));
    }
    // No stale error of the first connection and no message of it reach the second one.
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"state 2", "state 0", "state 1", "state 2",
                                                         "state 0", "state 1"}));
}

// The console client connects again from inside the notice of the refusal; the loops' errors of
// the refused connection must not end the new attempt before it reaches the server.
TEST_F(TransportFixture, ARefusedAttemptLeavesNothingToTheNextOne)
{
    struct Case {
        int code;
        std::string text;
    };
    const std::string badVersion = "Incompatible versions of Vexa tools on target and analysis "
                                   "systems. Reinstall matching versions of Vexa.";
    // Each refusal code maps to one status text. Codes 1 and 3 share the version message, and the
    // unknown code 7 is named in its text.
    const Case cases[] = {
        {1, badVersion},
        {3, badVersion},
        {4, "Another Orvella is already connected to the target. You can connect only one "
            "instance of the tool at a time."},
        {7, "Unrecognized server response - unknown request code: 7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        FakeServerProcess server(R"({"time_limit": 600, "after_handshake": [], "handshake": [)" +
                                 std::to_string(c.code) + "]}");
        ASSERT_NE(server.Port(), 0);
        recorder.events.clear();
        // onNotice reconnects only at the first "state 1": attempts++ < 2 holds for 1 and fails
        // for 2, so exactly two attempts are made.
        int attempts = 1;
        recorder.onNotice = [&] {
            if (recorder.events.back() == "state 1" && attempts++ < 2)
                transport.Connect(server.Address());
        };
        transport.Connect(server.Address());
        // Six events are two full attempts, each one connecting, refused and disconnected.
        ASSERT_TRUE(PollUntil([&] { return recorder.events.size() >= 6; }, 60s))
            << ::testing::PrintToString(recorder.events);
        const std::string refused = "status 3 " + c.text;
        EXPECT_EQ(recorder.events, (std::vector<std::string>{"state 2", refused, "state 1",
                                                             "state 2", refused, "state 1"}));
        // Cleared before this case's server goes out of scope, since the callback refers to it.
        recorder.onNotice = nullptr;
    }
}

TEST_F(TransportFixture, DestroyingDuringASlowConnectIsPrompt)
{
    StuckListener stuck;
    const auto start = Clock::now();
    {
        // A transport of its own, so the fixture's transport plays no part in the timing.
        TransportTCP local;
        local.Connect(L"127.0.0.1:" + std::to_wstring(stuck.Port()));
        std::this_thread::sleep_for(100ms);
        // Polling with no consumer is allowed here while the connect is still pending.
        local.Poll(nullptr);
    }
    EXPECT_LT(Clock::now() - start, 5s);  // see above
}

TEST_F(TransportFixture, RefusingConsumerBreaksTheConnection)
{
    struct Refuser : IConsumer {
        bool Consume(std::vector<uint8_t>&) override { return false; }
    } refuser;
    FakeServerProcess server(
        R"({"time_limit": 600, "after_handshake": [{"code": 307, "level": 0, "text": "x"}]})");
    ASSERT_NE(server.Port(), 0);
    transport.Connect(server.Address());
    const auto deadline = Clock::now() + 60s;
    // Stops early once a third event appears, in case the refusal broke the connection before
    // CONNECTED was seen.
    while (transport.GetState() != CONNECTION_CONNECTED && Clock::now() < deadline) {
        transport.Poll(&refuser);
        if (recorder.events.size() > 2) break;
        std::this_thread::sleep_for(1ms);
    }
    while (transport.GetState() != CONNECTION_DISCONNECTED && Clock::now() < deadline) {
        transport.Poll(&refuser);
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"state 2", "state 0",
                                                         "status 3 Connection broken", "state 1"}));
}

TEST_F(TransportFixture, MessagesOfEverySizeArriveWholeAndInOrder)
{
    // Small ones share a read; one larger than the read-ahead is read in place between them.
    const std::string large(2 * 300000, 'a');
    // The 600000-character hex string becomes 300000 bytes of 0xaa.
    FakeServerProcess server(R"({"time_limit": 600, "after_handshake": [],
        "handshake": [0, 290, {"code": 307, "level": 1, "text": "before"},
            {"code": 310, "hex": ")" +
                             large + R"("}, {"code": 307, "level": 2, "text": "after"}],
        "disconnect_after": 0.5})");
    ASSERT_NE(server.Port(), 0);
    transport.Connect(server.Address());
    ASSERT_TRUE(PollUntil([&] { return consumer.messages.size() >= 3; }));
    ASSERT_EQ(consumer.messages.size(), 3u);
    // A text message takes 24 bytes plus 4 more than its text ("before" is 6, "after" is 5). The
    // trace message takes a 4-byte word plus its 300000 bytes.
    const size_t sizes[] = {16 + 8 + 10, 16 + 4 + 300000, 16 + 8 + 9};
    const uint32_t codes[] = {IRC_MESSAGE, IRC_TRACEDATA, IRC_MESSAGE};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(consumer.messages[i].size(), sizes[i]) << "message " << i;
        EXPECT_EQ(Wire::LoadU32(consumer.messages[i].data() + 4), codes[i]) << "message " << i;
    }
    EXPECT_EQ(std::string(consumer.messages[1].end() - 4, consumer.messages[1].end()),
              std::string(4, char(0xaa)));
    EXPECT_EQ(std::string(consumer.messages[2].end() - 5, consumer.messages[2].end()), "after");
}

TEST_F(TransportFixture, EverythingReceivedBeforeTheServerClosesIsHandedOverFirst)
{
    // A slow first hand-over lets the receive thread read the rest and meet the close meanwhile.
    struct SlowConsumer : IConsumer {
        bool Consume(std::vector<uint8_t>& message) override
        {
            if (Wire::LoadU32(message.data() + 4) != IRC_METRICVALUES) return true;
            if (batches++ == 0) std::this_thread::sleep_for(300ms);
            return true;
        }
        int batches = 0;
    } slow;
    FakeServerProcess server(R"({"time_limit": 600, "after_handshake": [],
        "samples": {"start": "handshake", "rate": 0, "metrics": 1, "count": 3000,
                    "chunk_batches": 100, "close_at_end": true}})");
    ASSERT_NE(server.Port(), 0);
    transport.Connect(server.Address());
    ASSERT_TRUE(test::WaitUntil(
        [&] {
            return transport.GetState() == CONNECTION_DISCONNECTED && recorder.events.size() >= 2;
        },
        60s, [&] { transport.Poll(&slow); }));
    // All 3000 batches arrive even though the server closed while the first was being handled, and
    // the break is reported only after them.
    EXPECT_EQ(slow.batches, 3000);
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"state 2", "state 0",
                                                         "status 3 Connection broken", "state 1"}));
}

TEST_F(TransportFixture, AServerFasterThanThePollsWaitsInsteadOfFillingMemory)
{
    struct Counter : IConsumer {
        bool Consume(std::vector<uint8_t>& message) override
        {
            batches += Wire::LoadU32(message.data() + 4) == IRC_METRICVALUES;
            return true;
        }
        int batches = 0;
    } counter;
    // 66 MB of batches: about twice what the client holds unpolled, plus the socket buffers.
    constexpr int kBatches = 100000;
    FakeServerProcess server(R"({"time_limit": 600, "after_handshake": [],
        "samples": {"start": "handshake", "rate": 0, "metrics": 1, "per_metric": 16,
                    "count": )" +
                             std::to_string(kBatches) + R"(, "close_at_end": true}})");
    ASSERT_NE(server.Port(), 0);
    transport.Connect(server.Address());
    const auto deadline = Clock::now() + 60s;
    while (transport.GetState() != CONNECTION_CONNECTED && Clock::now() < deadline) {
        transport.Poll(&counter);
        std::this_thread::sleep_for(1ms);
    }
    // There is no polling during this pause, so the transport must stop reading once it holds its
    // limit, and the server must not have finished streaming.
    std::this_thread::sleep_for(1500ms);  // the server could send everything in a fraction
    EXPECT_EQ(server.Log().find("\"event\": \"stream_end\""), std::string::npos);

    while (transport.GetState() != CONNECTION_DISCONNECTED && Clock::now() < deadline) {
        transport.Poll(&counter);
        std::this_thread::sleep_for(1ms);
    }
    // Polling again drains everything, which shows no batch was lost while the server waited.
    EXPECT_EQ(counter.batches, kBatches);
}

TEST_F(TransportFixture, MalformedSampleBatchThrowsOutOfPollAndKeepsTheState)
{
    // The fault follows the handshake after a pause, so it is polled on its own.
    FakeServerProcess server(R"({"time_limit": 600,
        "after_handshake": [{"sleep": 0.3}, {"fault": "short_sample"}]})");
    ASSERT_NE(server.Port(), 0);
    transport.Connect(server.Address());
    ASSERT_TRUE(PollUntil([&] { return transport.GetState() == CONNECTION_CONNECTED; }));
    bool thrown = false;
    const auto deadline = Clock::now() + 60s;
    while (!thrown && Clock::now() < deadline) {
        try {
            // Poll lets the exception out instead of turning it into a disconnect.
            transport.Poll(&consumer);
        } catch (const InvalidBufferFormat& e) {
            thrown = true;
            EXPECT_STREQ(e.what(), "invalid buffer format");
        }
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_TRUE(thrown);
    // The malformed batch is not handed over, and no state or status notice follows it.
    EXPECT_EQ(transport.GetState(), CONNECTION_CONNECTED);
    EXPECT_TRUE(consumer.messages.empty());
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"state 2", "state 0"}));
}

TEST_F(TransportFixture, ConnectsAndDisconnectsManyTimesWithMessagesInFlight)
{
    FakeServerProcess server(R"({"time_limit": 600, "after_handshake": []})");
    ASSERT_NE(server.Port(), 0);
    for (int round = 0; round < 10; ++round) {
        transport.Connect(server.Address());
        ASSERT_TRUE(PollUntil([&] { return transport.GetState() == CONNECTION_CONNECTED; }))
            << "round " << round;
        // A sampling interval message: a 16-byte header with magic, code and length 8, then the
        // payload word 4.
        std::vector<uint8_t> message(kMessageHeaderBytes + 8, 0);
        Wire::StoreU32(message.data(), kMessageMagic);
        Wire::StoreU32(message.data() + 4, IRC_SAMPLINGINTERVAL);
        Wire::StoreU32(message.data() + kMessageLengthOffset, 8);
        Wire::StoreU32(message.data() + kMessageHeaderBytes, 4);
        // All 20 sends are accepted while connected; Disconnect follows at once, with some of them
        // possibly still unsent.
        for (int i = 0; i < 20; ++i) EXPECT_TRUE(transport.Consume(message));
        transport.Disconnect();
        ASSERT_EQ(transport.GetState(), CONNECTION_DISCONNECTED);
    }
}

}  // namespace
