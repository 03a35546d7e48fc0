/*
 * Tests ConnectionManager, which picks a scheme handler by the parsed address's scheme, forwards
 * Connect, Update and Disconnect to it, and relays the handler's state and messages to status
 * listeners. Each test drives a FakeScheme by hand and compares two logs: the handler calls
 * gathered in calls, and the notices StatusRecorder writes as text. In that text the state
 * reported right after Connect shows as 2, a connected handler as 0 and a disconnected one as 1,
 * while relayed messages appear with status 3.
 */
#include "server/ConnectionManager.h"

#include "config/Utf8.h"
#include "server/ConnectionAddress.h"
#include "tests/support/FakeScheme.h"
#include "tests/support/StatusRecorder.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using test::FakeScheme;

// Members initialize in declaration order, so manager exists before recorder subscribes to it, and
// subscription is destroyed before manager is.
struct ConnectionManagerTest : testing::Test {
    // Both fakes append here, so one vector shows the order of calls across handlers.
    std::vector<std::string> calls;
    FakeScheme tcp{"tcp", &calls};
    FakeScheme other{"other", &calls};
    ConnectionManager manager;
    StatusRecorder recorder{&manager};
    std::unique_ptr<Subscription> subscription = manager.AddStatusListener(&recorder);

    void SetUp() override
    {
        // The empty scheme maps to tcp, so an address with no scheme, such as "a" or "q", goes to
        // the handler registered for "".
        manager.RegisterScheme(L"", &tcp);
        manager.RegisterScheme(L"tcp", &tcp);
    }
};

TEST_F(ConnectionManagerTest, IdleManagerIsDisconnectedWithAnEmptyAddress)
{
    EXPECT_EQ(manager.GetState(), CONNECTION_DISCONNECTED);
    const ConnectionAddress a = manager.GetAddress();
    EXPECT_TRUE(a.scheme.empty() && a.host.empty() && a.path.empty() && a.text.empty());
    // With no active handler, neither Update nor Disconnect reaches a fake, which the empty calls
    // confirms.
    manager.Update(0.1);
    manager.Disconnect();
    EXPECT_TRUE(calls.empty());
}

TEST_F(ConnectionManagerTest, UnknownOrDifferentlyCasedSchemeIsReportedAndChangesNothing)
{
    // "TCP" fails just like "udp", because scheme lookup matches case exactly even though "tcp" is
    // registered.
    for (const wchar_t* text : {L"udp://x", L"TCP://x"}) {
        recorder.events.clear();
        manager.Connect(ConnectionAddress::Parse(text), false);
        EXPECT_EQ(recorder.events,
                  (std::vector<std::string>{
                      "status 3 URI scheme is not supported. Modify URI and try again."}))
            << Utf8::FromWide(text);
        EXPECT_EQ(manager.GetState(), CONNECTION_DISCONNECTED);
    }
    EXPECT_TRUE(calls.empty());
}

TEST_F(ConnectionManagerTest, ConnectRelaysStateAndMessagesUntilTheHandlerReportsDisconnected)
{
    // The address splits into the scheme, "h:1" handed to the handler's connect, and the path "p".
    manager.Connect(ConnectionAddress::Parse(L"tcp://h:1/p"), false);
    EXPECT_EQ(manager.GetAddress().path, L"p");
    manager.Update(0.5);
    tcp.SetState(CONNECTION_CONNECTED);
    tcp.Say(L"hello");
    // A disconnected report ends the session: the manager drops its listener on the handler, so
    // the later Say is not relayed and the second Update is not forwarded, leaving a single update
    // in calls.
    tcp.SetState(CONNECTION_DISCONNECTED);
    EXPECT_EQ(tcp.ListenerCount(), 0u);  // the manager stopped listening
    tcp.Say(L"unheard");
    manager.Update(0.5);
    EXPECT_EQ(calls, (std::vector<std::string>{"tcp connect h:1", "tcp update"}));
    EXPECT_EQ(recorder.events,
              (std::vector<std::string>{"state 2", "state 0", "status 3 hello", "state 1"}));
    EXPECT_EQ(manager.GetState(), CONNECTION_DISCONNECTED);
}

// The console client connects again from inside the report of state 1.
TEST_F(ConnectionManagerTest, AListenerThatConnectsAgainFromAReportHearsEachReportOnce)
{
    int reconnects = 0;
    // onNotice runs after the recorder appended the event, so back() is the report just heard; the
    // counter lets only the first state 1 reconnect, which keeps each later disconnect from
    // reconnecting again.
    recorder.onNotice = [&] {
        if (recorder.events.back() == "state 1" && reconnects++ == 0)
            manager.Connect(ConnectionAddress::Parse(L"tcp://h"), false);
    };
    manager.Connect(ConnectionAddress::Parse(L"tcp://h"), false);
    tcp.SetState(CONNECTION_DISCONNECTED);
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"state 2", "state 1", "state 2"}));
    // The reconnect made the manager listen to the handler again, exactly once, so the second
    // disconnect reports a single state 1 and leaves no listener.
    EXPECT_EQ(tcp.ListenerCount(), 1u);
    tcp.SetState(CONNECTION_DISCONNECTED);
    EXPECT_EQ(recorder.events.back(), "state 1");
    EXPECT_EQ(recorder.events.size(), 4u);
    EXPECT_EQ(tcp.ListenerCount(), 0u);
}

TEST_F(ConnectionManagerTest, ConnectWhileConnectedDisconnectsFirst)
{
    manager.RegisterScheme(L"other", &other);
    manager.Connect(ConnectionAddress::Parse(L"a"), false);
    tcp.SetState(CONNECTION_CONNECTED);
    // Connecting while connected first disconnects tcp and reports state 1, then connects other
    // and reports state 2; afterwards only other is listened to.
    manager.Connect(ConnectionAddress::Parse(L"other://b"), false);
    EXPECT_EQ(calls,
              (std::vector<std::string>{"tcp connect a", "tcp disconnect", "other connect b"}));
    EXPECT_EQ(recorder.events,
              (std::vector<std::string>{"state 2", "state 0", "state 1", "state 2"}));
    EXPECT_EQ(tcp.ListenerCount(), 0u);
    EXPECT_EQ(other.ListenerCount(), 1u);
}

TEST_F(ConnectionManagerTest, ReRegisteringASchemeKeepsTheSecondHandler)
{
    manager.RegisterScheme(L"tcp", &other);
    manager.Connect(ConnectionAddress::Parse(L"tcp://z"), false);
    EXPECT_EQ(calls, (std::vector<std::string>{"other connect z"}));
}

TEST_F(ConnectionManagerTest, DestructionDisconnectsTheActiveHandler)
{
    {
        // A manager of its own, so its destructor runs inside the test while still logging to the
        // fixture's calls through other.
        ConnectionManager local;
        local.RegisterScheme(L"", &other);
        local.Connect(ConnectionAddress::Parse(L"q"), false);
    }
    EXPECT_EQ(calls, (std::vector<std::string>{"other connect q", "other disconnect"}));
    EXPECT_EQ(other.ListenerCount(), 0u);
}

TEST_F(ConnectionManagerTest, ListenerMayUnsubscribeDuringANotice)
{
    StatusRecorder second{&manager};
    auto secondSubscription = manager.AddStatusListener(&second);
    // The recorder drops its own subscription inside its first notice; the second listener must
    // still hear that same notice and the later state 0, while the recorder hears nothing more.
    recorder.onNotice = [&] { subscription.reset(); };
    manager.Connect(ConnectionAddress::Parse(L"a"), false);
    tcp.SetState(CONNECTION_CONNECTED);
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"state 2"}));
    EXPECT_EQ(second.events, (std::vector<std::string>{"state 2", "state 0"}));
}

}  // namespace
