/*
 * Runs SchemeHandlerTCP against a fake server process over loopback. The fixture owns a ServerAPI,
 * the handler built on it and a StatusRecorder subscribed to the handler, and UpdateUntil drives
 * the handler's Update until a condition holds. The tests cover a full session through
 * ConnectionManager with samples moved onto the local clock, and how each failure becomes one
 * status line of code 3 between the connecting and disconnected state events. They also cover
 * scheme and port defaults, the rewriting of two transport texts, how long the address is kept,
 * and a listener that removes itself while being notified.
 */
#include "server/SchemeHandlerTCP.h"

#include "config/Utf8.h"
#include "server/ConnectionAddress.h"
#include "server/ConnectionManager.h"
#include "server/ServerAPI.h"
#include "tests/support/FakeServerProcess.h"
#include "tests/support/Loopback.h"
#include "tests/support/StatusRecorder.h"
#include "tests/support/WaitUntil.h"

#include <chrono>
#include <functional>
#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

// The expected status lines carry the recorder's "status <code> " prefix. These three texts recur
// across several tests.
const std::string kInitFail =
    "status 3 Connection to Telvane has failed. Make sure the Telvane is running on the target "
    "machine.";
const std::string kLost =
    "status 3 Connection to the target application was lost. Restart the target application and "
    "try to connect again.";
const std::string kUnsupported = "status 3 URI scheme is not supported. Modify URI and try again.";

// Keeps every sample delivered for one URI, so values and local times can be checked after the
// wait.
struct SampleRecorder : IMetricListener {
    void OnMetricValue(const MetricSample& sample) override { samples.push_back(sample); }
    std::vector<MetricSample> samples;
};

// Members are built in declaration order: the server before the handler that takes it, and the
// recorder before its subscription. The subscription, declared last, is destroyed first, so the
// registration ends before the recorder goes away.
struct SchemeHandlerTCPTest : testing::Test {
    ServerAPI server{0xFFFFFFFF};
    SchemeHandlerTCP handler{server};
    StatusRecorder recorder{&handler};
    std::unique_ptr<Subscription> subscription = handler.AddStatusListener(&recorder);

    bool UpdateUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 60s)
    {
        // Each wait step advances the handler with Update(0.001), so the connection only moves
        // forward while a test waits here.
        return test::WaitUntil(done, limit, [this] { handler.Update(0.001); });
    }
};

TEST_F(SchemeHandlerTCPTest, SessionThroughTheManagerDeliversMetricsAndSamplesOnTheLocalClock)
{
    // Three batches, 10 ms apart on the server's clock.
    FakeServerProcess fake(R"({"time_limit": 600,
        "samples": {"rate": 100, "count": 3, "values": [7, 8, 9], "time_start_ns": 2000000000,
                    "time_step_ns": 10000000}})");
    ASSERT_NE(fake.Port(), 0);
    ConnectionManager manager;
    // The handler serves both the empty scheme and "tcp", so addresses with and without a scheme
    // reach it.
    manager.RegisterScheme(L"", &handler);
    manager.RegisterScheme(L"tcp", &handler);
    StatusRecorder managerRecorder{&manager};
    auto managerSubscription = manager.AddStatusListener(&managerRecorder);
    // Fixing the local clock at 500 s gives the sample times a known value to be checked against.
    server.SetLocalTime(500.0);

    manager.Connect(
        ConnectionAddress::Parse(L"tcp://127.0.0.1:" + std::to_wstring(fake.Port()) + L"/p"),
        false);
    // The path is kept without its leading slash.
    EXPECT_EQ(manager.GetAddress().path, L"p");
    ASSERT_TRUE(UpdateUntil([&] { return server.GetMetricCount() > 0; }));
    // The manager relays the handler's state events, connecting and then connected.
    EXPECT_EQ(managerRecorder.events, (std::vector<std::string>{"state 2", "state 0"}));
    ASSERT_NE(server.GetServer(), nullptr);
    EXPECT_EQ(server.GetCurrentApplicationId(), 1u);

    SampleRecorder fps;
    auto fpsSubscription = server.AddMetricListener(L"metric.dx.fps", &fps);
    ASSERT_TRUE(UpdateUntil([&] { return fps.samples.size() >= 3; }));
    // The fake logs the URIs it was asked for, which shows the listener's URI went out as a
    // subscription.
    EXPECT_TRUE(fake.WaitForLog("\"uris\": [\"metric.dx.fps\"]"));
    EXPECT_DOUBLE_EQ(fps.samples[0].value, 7.0);
    EXPECT_DOUBLE_EQ(fps.samples[1].value, 8.0);
    EXPECT_DOUBLE_EQ(fps.samples[2].value, 9.0);
    // Server times start at 2 s; the synthetic server time moves them onto the local clock: the
    // newest sample of a hand-over lands on the local time, the others before it by their
    // distance on the server's clock. However many batches one hand-over takes (a loaded machine
    // polls late), every sample lies within the stream's span of the local time.
    constexpr double kStreamSpan = 0.02;
    // Worked example: server times 2.00, 2.01 and 2.02 s delivered in one hand-over land at
    // 499.98, 499.99 and 500.00. With a 20 ms span no sample can lie more than 0.02 from 500, and
    // the 1e-9 absorbs rounding.
    for (const MetricSample& s : fps.samples) EXPECT_NEAR(s.time, 500.0, kStreamSpan + 1e-9);

    manager.Disconnect();
    // Disconnect ends with a state 1 event and detaches the connection from the ServerAPI.
    EXPECT_EQ(managerRecorder.events.back(), "state 1");
    EXPECT_EQ(server.GetServer(), nullptr);
    EXPECT_EQ(manager.GetState(), CONNECTION_DISCONNECTED);
}

TEST_F(SchemeHandlerTCPTest, EveryFailureIsOneRewrittenTextWithCodeThreeAndStateOne)
{
    struct Case {
        const char* name;
        std::string scenario;
        std::vector<std::string> args;
        std::string status;
    };
    const std::string version =
        "status 3 Incompatible versions of Vexa tools on target and analysis systems. Reinstall "
        "matching versions of Vexa.";
    const std::string busy =
        "status 3 Another Orvella is already connected to the target. You can connect only one "
        "instance of the tool at a time.";
    // Refusal arguments, handshake code sequences and faults injected by the fake each map to one
    // of the user texts. Only an unknown request code gets its own text, which names the code
    // received.
    const Case cases[] = {
        {"refusal 1", "{}", {"--refuse", "1"}, version},
        {"refusal 3", "{}", {"--refuse", "3"}, version},
        {"refusal 4", "{}", {"--refuse", "4"}, busy},
        {"0 then 4", R"({"handshake": [0, 4]})", {}, busy},
        {"290 first", R"({"handshake": [290]})", {}, kLost},
        {"0 twice", R"({"handshake": [0, 0]})", {}, kLost},
        {"unknown code",
         R"({"handshake": [0, 7]})",
         {},
         "status 3 Unrecognized server response - unknown request code: 7"},
        {"wrong magic", "{}", {"--fault", "wrong_magic"}, kLost},
        {"peer close", R"({"after_handshake": [{"close": true}]})", {}, kLost},
        {"huge length", "{}", {"--fault", "huge_length"}, kLost},
        {"close mid-frame", "{}", {"--fault", "close_mid_frame"}, kLost},
        {"35-byte sample field", "{}", {"--fault", "short_sample"}, kLost},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeServerProcess fake(c.scenario, c.args);
        ASSERT_NE(fake.Port(), 0);
        // The fixture's recorder is shared by every case, so its events are cleared before each
        // connect.
        recorder.events.clear();
        handler.Connect(ConnectionAddress::Parse(fake.Address()), false);
        ASSERT_TRUE(UpdateUntil([&] { return handler.GetState() == CONNECTION_DISCONNECTED; }));
        // Cases that got as far as the connected state record four events, and for them state 0 is
        // expected right after state 2. The rest record only connecting, the status and
        // disconnected.
        const bool connected = recorder.events.size() == 4;
        std::vector<std::string> expected = {"state 2", c.status, "state 1"};
        if (connected) expected.insert(expected.begin() + 1, "state 0");
        EXPECT_EQ(recorder.events, expected);
        // A failure of any kind must leave the ServerAPI without a server.
        EXPECT_EQ(server.GetServer(), nullptr);
    }
}

TEST_F(SchemeHandlerTCPTest, AddressWithoutPortGoesToTheDefaultPort)
{
    FakeServerProcess fake(R"({"time_limit": 600})", {"--port-range", "27072-27072"});
    // The default port can only be tested when the fake got exactly that port; otherwise the test
    // is skipped rather than failed.
    if (fake.Port() != 27072) GTEST_SKIP() << "port 27072 is taken on this machine";
    handler.Connect(ConnectionAddress::Parse(L"localhost"), false);
    ASSERT_TRUE(UpdateUntil([&] { return handler.GetState() != CONNECTION_CONNECTING; }));
    EXPECT_EQ(handler.GetState(), CONNECTION_CONNECTED);
    // "localhost" names no port, so reaching the connected state shows the handler used 27072 on
    // its own.
    EXPECT_EQ(handler.GetAddress().host, L"localhost");
}

TEST_F(SchemeHandlerTCPTest, ClosedPortIsAnInitFailure)
{
    handler.Connect(
        ConnectionAddress::Parse(L"127.0.0.1:" + std::to_wstring(test::ClosedLoopbackPort())),
        false);
    ASSERT_TRUE(UpdateUntil([&] { return handler.GetState() == CONNECTION_DISCONNECTED; }));
    // A refused connection gives the init-failure text, not the lost-connection text.
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"state 2", kInitFail, "state 1"}));
}

TEST_F(SchemeHandlerTCPTest, OtherSchemesAreRejectedWithoutTouchingTheTransport)
{
    // Schemes are matched exactly, so "udp" and the upper-case "TCP" both fail.
    for (const wchar_t* text : {L"udp://x", L"TCP://x"}) {
        recorder.events.clear();
        std::vector<std::wstring> seenHosts;
        // The hook records the handler's host at each notice. The host is still set for the
        // connecting state and for the status, and is cleared before the final disconnected state.
        recorder.onNotice = [&] { seenHosts.push_back(handler.GetAddress().host); };
        handler.Connect(ConnectionAddress::Parse(text), false);
        // The whole failure happens inside Connect with no Update call, which is why the events
        // can be checked right away.
        EXPECT_EQ(recorder.events, (std::vector<std::string>{"state 2", kUnsupported, "state 1"}));
        EXPECT_EQ(seenHosts, (std::vector<std::wstring>{L"x", L"x", L""}));
        EXPECT_EQ(handler.GetState(), CONNECTION_DISCONNECTED);
    }
}

TEST_F(SchemeHandlerTCPTest, TwoTransportTextsAreRewrittenAndOthersPassUnchanged)
{
    struct Case {
        std::wstring in;
        std::string out;
    };
    const Case cases[] = {
        {L"Connection error", kInitFail},
        {L"Connection broken", kLost},
        {L"Connection timeout?", "status 3 Connection timeout?"},
    };
    for (const Case& c : cases) {
        recorder.events.clear();
        handler.OnStatusMessage(c.in, 3);
        EXPECT_EQ(recorder.events, std::vector<std::string>{c.out}) << Utf8::FromWide(c.in);
    }
}

TEST_F(SchemeHandlerTCPTest, AddressIsKeptUntilDisconnect)
{
    handler.Connect(ConnectionAddress::Parse(L"tcp://127.0.0.1:" +
                                             std::to_wstring(test::ClosedLoopbackPort()) + L"/x"),
                    false);
    // Connect keeps the parsed address even though the port is closed, because no Update has run
    // to notice the failure.
    EXPECT_EQ(handler.GetAddress().path, L"x");
    handler.Disconnect();
    const ConnectionAddress a = handler.GetAddress();
    EXPECT_TRUE(a.scheme.empty() && a.host.empty() && a.path.empty() && a.text.empty());
    // Disconnecting before the failure is seen records no status line, only the two state events.
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"state 2", "state 1"}));
}

TEST_F(SchemeHandlerTCPTest, ListenerRemovingItselfDoesNotStopTheWalk)
{
    StatusRecorder second{&handler};
    auto secondSubscription = handler.AddStatusListener(&second);
    // Resetting its own subscription inside the notice must not stop the second listener from
    // hearing "a", and the removed listener must hear nothing after that.
    recorder.onNotice = [&] { subscription.reset(); };
    handler.OnStatusMessage(L"a", 3);
    handler.OnStatusMessage(L"b", 3);
    EXPECT_EQ(recorder.events, std::vector<std::string>{"status 3 a"});
    EXPECT_EQ(second.events, (std::vector<std::string>{"status 3 a", "status 3 b"}));
}

}  // namespace
