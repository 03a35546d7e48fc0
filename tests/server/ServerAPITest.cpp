/*
 * Drives ServerAPI end to end through the real command interceptors. Feed turns a built message
 * into received bytes for the ClientCommandInterceptor, which decodes them into calls on the API's
 * client side. Everything the API sends passes through the ServerCommandInterceptor into
 * OutgoingLog. Outgoing lines start with "> " and share one log with the notices of ServerLog and
 * the sample listeners, so each expectation checks both what was sent and where it fell among the
 * notices; Take empties the log between steps. A last test uses an IServer that takes the
 * application list over.
 */
#include "server/ServerAPI.h"

#include "ServerAPI/WireBytes.h"
#include "config/Utf8.h"
#include "server/ClientCommandInterceptor.h"
#include "server/ConnectionAddress.h"
#include "server/ServerCommandInterceptor.h"
#include "tests/support/ScopedThreadLocale.h"
#include "tests/support/ServerMessageBuilder.h"

#include <functional>
#include <gtest/gtest.h>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

using Lines = std::vector<std::string>;
using TestWire::Message;

// Records every outgoing message as "> code field field...": 4-byte fields as numbers,
// 8-byte fields as "low,high", anything else as text.
class OutgoingLog : public IConsumer {
public:
    explicit OutgoingLog(Lines& log) : log_(log) {}
    bool Consume(std::vector<uint8_t>& m) override
    {
        std::ostringstream line;
        // The message code sits at byte 4, and fields start after the 16-byte header. Each field
        // is a 4-byte size followed by its bytes, so at moves on by 4 + n. The loop ends when
        // fewer than four bytes remain for a size.
        line << "> " << Wire::LoadU32(m.data() + 4);
        for (size_t at = 16; at + 4 <= m.size();) {
            const uint32_t n = Wire::LoadU32(m.data() + at);
            const uint8_t* p = m.data() + at + 4;
            if (n == 4) {
                line << " " << Wire::LoadU32(p);
            } else if (n == 8) {
                // An 8-byte field is shown as its two 32-bit words, low first, which is how "> 292
                // 1000,500" is to be read.
                line << " " << Wire::LoadU32(p) << "," << Wire::LoadU32(p + 4);
            } else {
                // Any other size is shown as quoted text, so a string field of any length,
                // including zero, is visible.
                line << " '" << std::string(reinterpret_cast<const char*>(p), n) << "'";
            }
            at += 4 + n;
        }
        log_.push_back(line.str());
        return true;
    }

private:
    Lines& log_;
};

class ServerLog : public IServerListener {
public:
    explicit ServerLog(Lines& log) : log_(log) {}
    void OnConnectionChanged() override { Add("ConnectionChanged"); }
    void OnMessage(const std::wstring& text, int level) override
    {
        Add("Message " + std::to_string(level) + " " + Utf8::FromWide(text));
    }
    void OnMetricListChanged() override { Add("MetricListChanged"); }
    void OnSubscribedMetrics(const std::wstring* uris, uint32_t count) override
    {
        std::string line = "SubscribedMetrics";
        // A null array is logged as " null", which tells the notice sent before anything was
        // accepted apart from an empty list.
        if (!uris) line += " null";
        for (uint32_t i = 0; i < count; ++i) line += " " + Utf8::FromWide(uris[i]);
        Add(line);
    }
    void OnStateOverridesChanged() override { Add("StateOverridesChanged"); }
    void OnCurrentStateOverrideChanged() override { Add("CurrentStateOverrideChanged"); }
    void OnApplicationsChanged() override { Add("ApplicationsChanged"); }
    void OnSelectedApplicationChanged() override { Add("SelectedApplicationChanged"); }
    void OnSystemInfoChanged() override { Add("SystemInfoChanged"); }
    void OnActionsChanged() override { Add("ActionsChanged"); }
    void OnApplicationClosed() override { Add("ApplicationClosed"); }
    void OnMetricSetChanged() override { Add("MetricSetChanged"); }

    std::function<void()> hook;  // runs inside every notice

private:
    void Add(const std::string& s)
    {
        log_.push_back(s);
        // The hook runs after the line is logged, so anything it causes appears after the notice
        // that triggered it.
        if (hook) hook();
    }
    Lines& log_;
};

class SampleLog : public IMetricListener {
public:
    SampleLog(Lines& log, std::string name) : log_(log), name_(std::move(name)) {}
    void OnMetricValue(const MetricSample& s) override
    {
        std::ostringstream line;
        line << name_ << " " << s.value << " [" << s.min << "," << s.max << "] base " << s.base
             << " t " << s.time;
        log_.push_back(line.str());
        // Same ordering for samples. The tests use this hook to unsubscribe or to feed another
        // batch while a delivery is under way.
        if (hook) hook();
    }
    // Reset notices do not run the hook.
    void OnReset() override { log_.push_back(name_ + " reset"); }
    std::function<void()> hook;

private:
    Lines& log_;
    std::string name_;
};

class BatchLog : public IAllMetricsListener {
public:
    BatchLog(Lines& log, std::string name) : log_(log), name_(std::move(name)) {}
    void OnMetricValues(const MetricSample* s, const double* times, const uint32_t* indexes,
                        uint32_t count) override
    {
        std::ostringstream line;
        line << name_ << " batch";
        for (uint32_t i = 0; i < count; ++i) {
            // times carries each sample's raw server time in nanoseconds, and indexes its position
            // in the accepted list. The sample's own time field, logged after /t, shows as 0 in
            // every batch these tests check.
            line << " " << s[i].value << "@" << times[i] << "#" << indexes[i] << "/t" << s[i].time;
        }
        log_.push_back(line.str());
    }

private:
    Lines& log_;
    std::string name_;
};

class ServerAPITest : public ::testing::Test {
protected:
    void Feed(const Message& m)
    {
        // Consume takes a non-const reference, so the received bytes are held in a local vector
        // for the call.
        std::vector<uint8_t> bytes = m.Received();
        decoder.Consume(bytes);
    }
    // Connecting only sets the encoder as the API's server; no application is current until
    // Attach.
    void Connect() { api.SetServer(&encoder); }
    // Feeds the message that makes application id current with process pid. The defaults 5 and 77
    // are what the attach assertions check.
    void Attach(uint32_t id = 5, uint32_t pid = 77) { Feed(Message(305).U32(id).U32(pid)); }
    Lines Take()
    {
        Lines out;
        // Swapping hands back everything logged since the last Take and leaves the log empty for
        // the next step.
        out.swap(log);
        return out;
    }
    // Game (11, pid 100) in "Apps" and System View (12, pid 200) in "Tools".
    static Message TwoApplications()
    {
        return Message(304)
            .U32(2)
            .U32(11)
            .U32(100)
            .Str("Game")
            .Str("Apps")
            .U32(12)
            .U32(200)
            .Str("System View")
            .Str("Tools");
    }
    // A metric list of these URIs, each in every set, without sets.
    static Message MetricList(const std::vector<std::string>& uris)
    {
        Message m(291);
        m.U32(static_cast<uint32_t>(uris.size()));
        // Each record uses its URI as its name, has no units and no group, carries flag word 1 and
        // has zero for both values.
        for (const std::string& uri : uris) m.Record(uri, uri, "", "", 1, 0, 0, {});
        // The trailing zero is the count of metric sets.
        m.U32(0);
        return m;
    }
    // A metric list: m.a in set 3, m.b in set 7, m.c in every set; sets 3 and 7.
    static Message MetricListWithSets()
    {
        return Message(291)
            .U32(3)
            .Record("m.a", "A", "", "", 1, 0, 0, {3})
            .Record("m.b", "B", "", "", 1, 0, 0, {7})
            .Record("m.c", "C", "", "", 1, 0, 0, {})
            .U32(2)
            .U32(7)
            .Str("seven")
            .U32(3)
            .Str("three");
    }

    // Members are built in order. The UTF-8 locale comes first so every string conversion works,
    // the log before the loggers that hold references to it, the encoder before the decoder that
    // takes its address, and the listener subscription last so that it ends first.
    ScopedThreadLocale utf8{"C.UTF-8"};
    Lines log;
    OutgoingLog transport{log};
    ServerCommandInterceptor encoder{&transport};
    ServerAPI api{0xFFFFFFFF};
    ClientCommandInterceptor decoder{&encoder, &api.GetClient()};
    ServerLog listener{log};
    std::unique_ptr<Subscription> listenerSub = api.AddServerListener(&listener);
};

TEST_F(ServerAPITest, NewServerListenerHearsTheAcceptedListFirst)
{
    // The fixture's listener already heard a null subscribed list when it was added, before any
    // connection.
    EXPECT_EQ(Take(), (Lines{"SubscribedMetrics null"}));
    Connect();
    Attach();
    Feed(Message(293).U32(1).Str("m.a"));
    Take();
    ServerLog second(log);
    auto sub = api.AddServerListener(&second);
    // A listener added later hears the currently accepted list at once, here the one URI the
    // server fed.
    EXPECT_EQ(Take(), (Lines{"SubscribedMetrics m.a"}));
    api.PostMessage(L"hi", 4);
    // A posted message reaches every server listener: the fixture's and the second one.
    EXPECT_EQ(Take(), (Lines{"Message 4 hi", "Message 4 hi"}));
}

TEST_F(ServerAPITest, AttachResendsSettingsInOrderThenSubscriptions)
{
    SampleLog a(log, "a");
    auto sa = api.AddMetricListener(L"m.c", &a);  // before any connection: nothing to send
    api.SetAveragingInterval(500);
    api.SetVoltageFile(L"/v");
    api.SetPlatformOption(3);
    Connect();
    Feed(MetricListWithSets());
    Take();
    Attach();
    // On attach the notices come first, then the stored settings in a fixed order, then the
    // subscription list. The voltage file and platform option set earlier are not among the
    // messages. Only m.c is listed because it is the only URI anyone listens to.
    EXPECT_EQ(Take(), (Lines{
                          "SelectedApplicationChanged",
                          "MetricListChanged",
                          "ActionsChanged",
                          "> 309 0",
                          "> 292 1000,500",
                          "> 294 1000",
                          "> 297 1",
                          "> 293 1 'm.c'",
                      }));
    EXPECT_EQ(api.GetCurrentApplicationId(), 5u);
    EXPECT_EQ(api.GetCurrentApplicationPid(), 77);

    // The same application again only clears the selection; nothing is resent.
    Attach();
    EXPECT_EQ(Take(), Lines{});
}

TEST_F(ServerAPITest, NothingSubscribedSendsNoSubscriptionList)
{
    Connect();
    Take();
    Attach();
    // Without a metric list no MetricListChanged is raised, and with no listener no subscription
    // list goes out. The 292 line shows the default of 20000 where SetAveragingInterval(500) put
    // 500.
    EXPECT_EQ(Take(), (Lines{"SelectedApplicationChanged", "ActionsChanged", "> 309 0",
                             "> 292 1000,20000", "> 294 1000", "> 297 1"}));
}

TEST_F(ServerAPITest, SettingsGoOutOnlyWhenChangedWhileAttached)
{
    Connect();
    Attach();
    Take();
    api.SetAveragingInterval(20000);
    api.SetLogOutput(false, false);
    api.SetCaptureFrameCount(1);
    // These calls repeat the values already in effect, so nothing goes out.
    EXPECT_EQ(Take(), Lines{});
    api.SetAveragingInterval(0);
    api.SetLogOutput(false, true);
    api.SetSamplingInterval(10);
    api.SetCaptureFrameCount(4);
    api.SetVoltageFile(L"/v");
    api.SetCurrentFile(L"/c");
    api.SetPlatformOption(2);
    api.EnableFineGrained(true);
    api.EnableFineGrained(true);
    // Each changed setting goes out once, in call order. EnableFineGrained goes out on both calls
    // even though the value did not change.
    EXPECT_EQ(Take(), (Lines{"> 292 1000,0", "> 309 65536", "> 294 10", "> 297 4", "> 295 '/v'",
                             "> 296 '/c'", "> 302 2", "> 314 1", "> 314 1"}));
    EXPECT_FALSE(api.NeedsClientAveraging());
    Feed(Message(292));
    // An empty 292 from the server turns NeedsClientAveraging on, although averaging was set to 0
    // just before.
    EXPECT_TRUE(api.NeedsClientAveraging());
}

TEST_F(ServerAPITest, MetricListWithSetsSelectsTheSmallestSet)
{
    SampleLog a(log, "a"), c(log, "c");
    auto sa = api.AddMetricListener(L"m.a", &a);
    auto sc = api.AddMetricListener(L"m.c", &c);
    Connect();
    Attach();
    Take();
    Feed(MetricListWithSets());
    EXPECT_EQ(Take(), (Lines{
                          "MetricListChanged",
                          "> 293 1 'm.c'",  // still built with the previous set
                          "> 321 3",
                          "> 293 0",
                          "> 293 2 'm.a' 'm.c'",
                          "MetricSetChanged",
                      }));
    // Set 3 is chosen as the smallest id, although set 7 was listed first.
    EXPECT_EQ(api.GetCurrentMetricSetId(), 3u);
    EXPECT_EQ(api.GetMetricSets(), (std::map<uint32_t, std::string>{{3, "three"}, {7, "seven"}}));
    // FindMetric returns the position in the full list, so m.c is found at 2 even though only two
    // metrics are in set 3.
    EXPECT_EQ(api.FindMetric(L"m.a"), 0);
    EXPECT_EQ(api.FindMetric(L"m.b"), -1);  // not in set 3
    EXPECT_EQ(api.FindMetric(L"m.c"), 2);

    // An identical list changes nothing and sends nothing.
    Feed(MetricListWithSets());
    EXPECT_EQ(Take(), Lines{});

    api.SwitchToNextMetricSet();
    // Set 7 holds m.b and m.c, but only m.c has a listener. Each switch sends the set, then an
    // empty list, then the new list, and raises MetricSetChanged last.
    EXPECT_EQ(Take(), (Lines{"> 321 7", "> 293 0", "> 293 1 'm.c'", "MetricSetChanged"}));
    api.SwitchToNextMetricSet();  // wraps to the smallest
    EXPECT_EQ(Take(), (Lines{"> 321 3", "> 293 0", "> 293 2 'm.a' 'm.c'", "MetricSetChanged"}));
    api.SwitchMetricSet(9);
    // An id that names no set is ignored: no message and no notice.
    EXPECT_EQ(Take(), Lines{});
}

TEST_F(ServerAPITest, IdenticalMetricListWithCpuGroupsIsNoChange)
{
    Connect();
    Attach();
    const Message list = Message(291)
                             .U32(2)
                             .Record("m.cpu", "Load", "%", "CPU Load", 1, 0, 0, {})
                             .Record("m.gone", "Gone", "", "", 1, 0, 0, {9})
                             .U32(1)
                             .U32(3)
                             .Str("three");
    Feed(list);
    EXPECT_EQ(api.GetMetricCount(), 1u);  // m.gone names only an absent set
    Take();
    Feed(list);
    // Feeding the same list again raises no notice, sends nothing and keeps set 3.
    EXPECT_EQ(Take(), Lines{});
    EXPECT_EQ(api.GetCurrentMetricSetId(), 3u);
}

TEST_F(ServerAPITest, CpuGroupsFollowThePrivateMetricsSwitch)
{
    struct Case {
        const char* uri;
        const char* group;
        const wchar_t* disabled;
        const wchar_t* enabled;
    };
    // The group shown depends on the URI and the group text together. With private metrics on, "My
    // CPU" under m.emon.x becomes "CPU (SEP)" and "CPU" under m.os becomes "CPU (OS)". With them
    // off, "My CPU" shows as "CPU". GPU and the lower-case cpu stay as they are in both states.
    const Case cases[] = {
        {"m.emon.x", "My CPU", L"CPU", L"CPU (SEP)"},
        {"m.os", "CPU", L"CPU", L"CPU (OS)"},
        {"m.gpu", "GPU", L"GPU", L"GPU"},
        {"m.cpu", "cpu", L"cpu", L"cpu"},
    };
    Connect();
    Attach();
    Message list(291);
    list.U32(std::size(cases));
    for (const Case& c : cases) list.Record(c.uri, "n", "", c.group, 1, 0, 0, {});
    list.U32(0);
    Feed(list);
    Take();
    for (bool enabled : {true, false}) {
        api.SetPrivateMetricsEnabled(enabled);
        // Each switch raises MetricListChanged and sends nothing.
        EXPECT_EQ(Take(), Lines{"MetricListChanged"});
        for (size_t i = 0; i < std::size(cases); ++i) {
            MetricInfo m;
            api.GetMetric(static_cast<uint32_t>(i), m);
            EXPECT_EQ(m.group, enabled ? cases[i].enabled : cases[i].disabled) << cases[i].uri;
        }
    }
}

TEST_F(ServerAPITest, SubscriptionListFollowsTheFirstAndLastListenerOfAUri)
{
    Connect();
    Attach();
    Feed(Message(291)
             .U32(2)
             .Record("m.a", "A", "", "", 1, 0, 0, {})
             .Record("m.b", "B", "", "", 1, 0, 0, {})
             .U32(0));
    Take();
    SampleLog a1(log, "a1"), a2(log, "a2"), b(log, "b"), x(log, "x");
    auto s1 = api.AddMetricListener(L"m.a", &a1);
    // The first listener of a listed URI sends the list at once.
    EXPECT_EQ(Take(), Lines{"> 293 1 'm.a'"});
    auto s2 = api.AddMetricListener(L"m.a", &a2);
    auto sx = api.AddMetricListener(L"m.x", &x);  // not listed: left out
    // Only one list arrives for these two adds, and it leaves m.x out because the metric list does
    // not name it.
    EXPECT_EQ(Take(), Lines{"> 293 1 'm.a'"});
    auto sb = api.AddMetricListener(L"m.b", &b);
    EXPECT_EQ(Take(), Lines{"> 293 2 'm.a' 'm.b'"});
    s2.reset();
    // Removing one of two m.a listeners keeps the URI, so nothing is sent.
    EXPECT_EQ(Take(), Lines{});
    s1.reset();
    // Removing the last m.a listener drops m.a from the list.
    EXPECT_EQ(Take(), Lines{"> 293 1 'm.b'"});
    std::vector<std::wstring> uris{L"keep"};
    api.GetSubscribedUris(uris);
    // GetSubscribedUris appends to what the vector already holds, and it includes m.x even though
    // m.x is not listed.
    EXPECT_EQ(uris, (std::vector<std::wstring>{L"keep", L"m.x", L"m.b"}));
    // The listed metric appears later: now it is sent.
    Feed(Message(291).U32(1).Record("m.x", "X", "", "", 1, 0, 0, {}).U32(0));
    // The new metric list names only m.x, so m.b drops out of what is sent.
    EXPECT_EQ(Take(), (Lines{"MetricListChanged", "> 293 1 'm.x'"}));
}

TEST_F(ServerAPITest, ChangedSubscriptionsGoOutOnceAtTheEndOfTheChange)
{
    Connect();
    Attach();
    Feed(MetricList({"m.a", "m.b", "m.c"}));
    Take();
    SampleLog a(log, "a"), b(log, "b"), c(log, "c");
    std::vector<std::unique_ptr<Subscription>> held;
    api.ChangeSubscriptions([&] {
        held.push_back(api.AddMetricListener(L"m.a", &a));
        api.ChangeSubscriptions([&] { held.push_back(api.AddMetricListener(L"m.b", &b)); });
        EXPECT_EQ(Take(), Lines{});  // the inner call is part of the outer change
    });
    // The outer change ends with one list that holds both URIs.
    EXPECT_EQ(Take(), Lines{"> 293 2 'm.a' 'm.b'"});
    // Replacing the list: one list, not one per URI that goes and one per URI that comes.
    api.ChangeSubscriptions([&] {
        held.clear();
        held.push_back(api.AddMetricListener(L"m.c", &c));
        held.push_back(api.AddMetricListener(L"m.a", &a));
    });
    // The list follows the order in which the URIs were added inside the change.
    EXPECT_EQ(Take(), Lines{"> 293 2 'm.c' 'm.a'"});
    api.ChangeSubscriptions([&] { held.push_back(api.AddMetricListener(L"m.a", &b)); });
    EXPECT_EQ(Take(), Lines{});  // no new URI: nothing to tell
    // A change that fails halfway is told with the next change.
    EXPECT_THROW(api.ChangeSubscriptions([&] {
        held.clear();
        throw std::runtime_error("halfway");
    }),
                 std::runtime_error);
    // The exception leaves the change and reaches the caller, and the dropped URIs are not sent
    // yet.
    EXPECT_EQ(Take(), Lines{});
    api.ChangeSubscriptions([&] { held.push_back(api.AddMetricListener(L"m.b", &b)); });
    // The next change sends the current state: m.c and m.a are gone and m.b is added.
    EXPECT_EQ(Take(), Lines{"> 293 1 'm.b'"});
    held.clear();
    // Outside a change, dropping the last listener sends the empty list at once.
    EXPECT_EQ(Take(), Lines{"> 293 0"});
}

TEST_F(ServerAPITest, WhatListenersSubscribeOnAttachGoesOutWithTheAttachList)
{
    Connect();
    Feed(MetricList({"m.a", "m.b"}));
    SampleLog a(log, "a"), b(log, "b");
    std::vector<std::unique_ptr<Subscription>> held;
    listener.hook = [&] {
        // The guard makes the hook subscribe only once, and only from a notice raised after a
        // metric list exists, which here means during the attach.
        if (held.empty() && api.GetMetricCount() != 0) {
            held.push_back(api.AddMetricListener(L"m.a", &a));
            held.push_back(api.AddMetricListener(L"m.b", &b));
        }
    };
    Take();
    Attach();
    listener.hook = nullptr;
    Lines lists;
    for (const std::string& line : Take())
        if (line.rfind("> 293", 0) == 0) lists.push_back(line);
    // A single list naming both URIs shows that subscriptions made inside the attach notices were
    // folded into the list sent by attach.
    EXPECT_EQ(lists, Lines{"> 293 2 'm.a' 'm.b'"});
}

// The lookups by URI keep the first metric of a URI, in the current set, as the list order did.
TEST_F(ServerAPITest, DuplicateUrisFindTheFirstMetricOfTheCurrentSet)
{
    Connect();
    Attach();
    Feed(Message(291)
             .U32(4)
             .Record("m.d", "D in 7", "", "", 1, 0, 0, {7})
             .Record("m.e", "E", "", "", 1, 0, 0, {})
             .Record("m.d", "D in 3", "", "", 1, 0, 0, {3})
             .Record("m.d", "D in both", "", "", 1, 0, 0, {3, 7})
             .U32(2)
             .U32(3)
             .Str("three")
             .U32(7)
             .Str("seven"));
    EXPECT_EQ(api.GetCurrentMetricSetId(), 3u);
    // Set 3 is current, so the first m.d in it is the record at position 2. Position 3 is in set 3
    // as well but comes later.
    EXPECT_EQ(api.FindMetric(L"m.d"), 2);
    EXPECT_EQ(api.FindMetric(L"m.e"), 1);
    EXPECT_EQ(api.FindMetric(L"m.x"), -1);
    api.SwitchMetricSet(7);
    // In set 7 the first m.d is the record at position 0.
    EXPECT_EQ(api.FindMetric(L"m.d"), 0);
    SampleLog d(log, "d");
    Take();
    auto sd = api.AddMetricListener(L"m.d", &d);
    // A URI with several records is still sent once.
    EXPECT_EQ(Take(), Lines{"> 293 1 'm.d'"});
    api.SetServer(nullptr);
    // Detaching drops the metric list, so the lookup fails.
    EXPECT_EQ(api.FindMetric(L"m.d"), -1);
}

TEST_F(ServerAPITest, ApplicationZeroGetsAnEmptySubscriptionList)
{
    SampleLog a(log, "a");
    auto sa = api.AddMetricListener(L"m.a", &a);
    Connect();
    Feed(Message(291).U32(1).Record("m.a", "A", "", "", 1, 0, 0, {}).U32(0));
    Attach(0, 1);
    Take();
    api.SendSubscriptions(ServerAPI::SubscriptionList::kCurrent);
    // With application 0 attached, the list sent is empty although m.a is listened to and listed.
    EXPECT_EQ(Take(), Lines{"> 293 0"});
}

TEST_F(ServerAPITest, SamplesReachTheirListenersOnTheLocalClock)
{
    SampleLog a(log, "a"), a2(log, "a2"), c(log, "c");
    BatchLog all1(log, "all1"), all2(log, "all2");
    auto sa = api.AddMetricListener(L"m.a", &a);
    auto sa2 = api.AddMetricListener(L"m.a", &a2);
    auto sc = api.AddMetricListener(L"m.c", &c);
    auto b1 = api.AddAllMetricsListener(&all1);
    auto b2 = api.AddAllMetricsListener(&all2);
    Connect();
    Attach();
    Feed(Message(293).U32(2).Str("m.b").Str("m.a"));
    // Differences local - server of 1, 5, 3, 2: the offset is the upper median, 3.
    api.SetLocalTime(10);
    for (double server : {9.0, 5.0, 7.0, 8.0}) Feed(Message(316).F64(server));
    // Sorted, the differences are 1, 2, 3, 5. The upper median of four values is the third, which
    // is 3.
    EXPECT_DOUBLE_EQ(api.GetClockOffset(), 3);
    Take();
    Feed(Message(298)
             .U32(3)
             .Sample(1, 0.5, 2, 2500000000ull, 1)  // m.a
             .Sample(2, 2, 2, 1000000000ull, 0)    // m.b: accepted, nobody listens
             .Sample(3, 3, 3, 7, 2));              // beyond the accepted list
    // The m.a sample at 2.5e9 ns is 2.5 s on the server clock; adding the offset 3 gives t 5.5.
    // Listeners of one URI and batch listeners are both called newest first, and per-metric
    // delivery ends before the batch listeners run. The batch listeners get all three samples,
    // including the unlistened m.b and the index beyond the accepted list.
    EXPECT_EQ(Take(), (Lines{
                          "a2 1 [0.5,2] base 0 t 5.5",
                          "a 1 [0.5,2] base 0 t 5.5",
                          "all2 batch 1@2.5e+09#1/t0 2@1e+09#0/t0 3@7#2/t0",
                          "all1 batch 1@2.5e+09#1/t0 2@1e+09#0/t0 3@7#2/t0",
                      }));

    // A list in bytes that may not be overwritten is handed on the same and left as it was.
    const std::vector<uint8_t> readOnly = WireSampleList::Encode({{4, 3, 5, 1000000000ull, 1}});
    const std::vector<uint8_t> sent = readOnly;
    // Calling the client directly skips the decoder; the WireSampleList wraps the const bytes as
    // they are.
    api.GetClient().OnMetricValues(WireSampleList(readOnly.data(), readOnly.size()));
    EXPECT_EQ(readOnly, sent);
    // Index 1 names m.a in the accepted list m.b, m.a. 1e9 ns is 1 s, and adding 3 gives t 4.
    EXPECT_EQ(Take(), (Lines{"a2 4 [3,5] base 0 t 4", "a 4 [3,5] base 0 t 4",
                             "all2 batch 4@1e+09#1/t0", "all1 batch 4@1e+09#1/t0"}));
}

TEST_F(ServerAPITest, ABatchHandedOnFromInsideAnotherLeavesThatOneWhole)
{
    // The decoder and ServerAPI keep their sample arrays from batch to batch: a listener that
    // has another batch delivered while it is called must still see its own.
    struct Nesting : IAllMetricsListener {
        void OnMetricValues(const MetricSample* s, const double* t, const uint32_t* indexes,
                            uint32_t count) override
        {
            // std::exchange empties inside before calling it, so the nested feed runs once and the
            // batches it causes do not feed again.
            if (inside) std::exchange(inside, nullptr)();
            std::ostringstream line;
            for (uint32_t i = 0; i < count; ++i)
                line << s[i].value << "@" << t[i] << "#" << indexes[i] << " ";
            log.push_back(line.str());
        }
        std::function<void()> inside;
        Lines log;
    } nesting;
    SampleLog a(log, "a");
    auto sa = api.AddMetricListener(L"m.a", &a);
    a.hook = [&] {
        // The hook feeds only when a has logged exactly one line, that is right after the outer
        // batch's first sample.
        if (log.size() == 1) Feed(Message(298).U32(1).Sample(7, 7, 7, 7, 0));
    };
    auto sb = api.AddAllMetricsListener(&nesting);
    nesting.inside = [&] { Feed(Message(298).U32(1).Sample(9, 9, 9, 9, 0)); };
    Connect();
    Attach();
    Feed(Message(293).U32(1).Str("m.a"));
    Take();
    Feed(Message(298).U32(2).Sample(1, 1, 1, 1, 0).Sample(2, 2, 2, 2, 0));
    // Trace: a gets 1 and feeds [7]; a gets 7; the batch listener, called for [7], feeds [9]; a
    // gets 9. The batch listener logs [9], then [7]. Back in the outer batch, a gets 2 and the
    // batch listener logs the outer pair. Times are 1 to 9 ns with offset 0, hence t 1e-09 and so
    // on.
    EXPECT_EQ(Take(), (Lines{"a 1 [1,1] base 0 t 1e-09", "a 7 [7,7] base 0 t 7e-09",
                             "a 9 [9,9] base 0 t 9e-09", "a 2 [2,2] base 0 t 2e-09"}));
    // The outer batch still reads 1 and 2 after two nested batches passed through the same
    // listener.
    EXPECT_EQ(nesting.log, (Lines{"9@9#0 ", "7@7#0 ", "1@1#0 2@2#0 "}));
}

TEST_F(ServerAPITest, ClockOffsetKeepsTheNewestHundredDifferences)
{
    Connect();
    api.SetLocalTime(0);
    Feed(Message(316).F64(1));  // difference -1
    SampleLog a(log, "a");
    auto sa = api.AddMetricListener(L"m.a", &a);
    Attach();  // empties the differences but keeps the offset
    EXPECT_DOUBLE_EQ(api.GetClockOffset(), -1);
    Feed(Message(293).U32(1).Str("m.a"));
    Take();
    Feed(Message(298).U32(1).Sample(4, 4, 4, 2500000000ull, 0));
    // 2.5e9 ns is 2.5 s, and the kept offset -1 gives 1.5.
    EXPECT_EQ(Take(), Lines{"a 4 [4,4] base 0 t 1.5"});

    // Oldest -100, then 49 x 0 and 50 x 5: the upper median is 5. A 101st value (0) must
    // push out the -100; were it kept, the median would be 0.
    auto difference = [&](double d) { Feed(Message(316).F64(-d)); };
    // Attaching another application empties the window again, so the hundred values below are the
    // only ones in it.
    Attach(6);
    difference(-100);
    for (int i = 0; i < 49; ++i) difference(0);
    for (int i = 0; i < 50; ++i) difference(5);
    // Sorted, -100 is at position 0, the zeros at 1 to 49 and the fives at 50 to 99. The upper
    // median is position 50, a 5.
    EXPECT_DOUBLE_EQ(api.GetClockOffset(), 5);
    difference(0);
    // With -100 gone and the new 0 in, the zeros fill 0 to 49 and the fives 50 to 99, so position
    // 50 is still 5.
    EXPECT_DOUBLE_EQ(api.GetClockOffset(), 5);
}

TEST_F(ServerAPITest, SamplesAndRegionsWithoutAnApplicationAreDropped)
{
    SampleLog a(log, "a");
    BatchLog all(log, "all");
    struct Regions : IRegionListener {
        explicit Regions(Lines& l) : log(l) {}
        void OnRegion(const std::string& name, bool begin, double time) override
        {
            std::ostringstream line;
            line << "region " << name << " " << begin << " " << time;
            log.push_back(line.str());
        }
        Lines& log;
    } regions(log);
    auto sa = api.AddMetricListener(L"m.a", &a);
    auto sb = api.AddAllMetricsListener(&all);
    auto sr = api.AddRegionListener(&regions);
    Connect();
    Feed(Message(293).U32(1).Str("m.a"));
    Take();
    Feed(Message(298).U32(1).Sample(1, 1, 1, 1, 0));
    Feed(Message(320).Str("f").Flag(1).U64(2000000000ull));
    // Neither the sample nor the region reaches a listener while no application is current.
    EXPECT_EQ(Take(), Lines{});
    Attach();
    Take();
    Feed(Message(320).Str("f").Flag(1).U64(2000000000ull));
    // The region time of 2e9 ns shows as 2 s with offset 0, and begin prints as 1.
    EXPECT_EQ(Take(), Lines{"region f 1 2"});
}

TEST_F(ServerAPITest, ActionsToggleLocallyAndFollowTheServer)
{
    SampleLog a(log, "a");
    auto sa = api.AddMetricListener(L"m.a", &a);
    api.PerformAction(ACTION_CAPTURE_FRAME);  // nothing attached: nothing happens
    api.SelectStateOverride(2);
    Connect();
    // With a server but no application, performing an action still sends nothing.
    api.PerformAction(ACTION_PAUSE);
    Take();
    Attach();
    Take();
    // wire 0 (capture_frame) available and active; wire 2 (pause) available; wire 5 ignored.
    Feed(Message(303).U32(3).U64(0x300000000ull).U64(0x100000002ull).U64(0x300000005ull));
    EXPECT_EQ(Take(), Lines{"ActionsChanged"});
    EXPECT_TRUE(api.IsActionActive(ACTION_CAPTURE_FRAME));
    EXPECT_TRUE(api.IsActionAvailable(ACTION_CAPTURE_FRAME));
    EXPECT_TRUE(api.IsActionAvailable(ACTION_PAUSE));
    EXPECT_FALSE(api.IsActionActive(ACTION_PAUSE));
    EXPECT_FALSE(api.IsActionAvailable(ACTION_CREATE_PREVIEW));
    EXPECT_FALSE(api.IsActionAvailable(99));

    api.PerformAction(ACTION_CAPTURE_FRAME);
    // Performing an available action sends its wire number. It then reads as neither active nor
    // available.
    EXPECT_EQ(Take(), (Lines{"> 303 0", "ActionsChanged"}));
    EXPECT_FALSE(api.IsActionActive(ACTION_CAPTURE_FRAME));
    EXPECT_FALSE(api.IsActionAvailable(ACTION_CAPTURE_FRAME));
    api.PerformAction(ACTION_CAPTURE_FRAME);
    // A second perform makes it active again.
    EXPECT_TRUE(api.IsActionActive(ACTION_CAPTURE_FRAME));
    Take();
    api.PerformAction(ACTION_SWITCH_PROFILED_CTX);
    // Switching the profiled context also resets the metric listener, before the actions notice.
    EXPECT_EQ(Take(), (Lines{"> 303 4", "a reset", "ActionsChanged"}));
    api.PerformAction(42);
    // An action id with no wire number sends the code alone, with no field.
    EXPECT_EQ(Take(), (Lines{"> 303", "ActionsChanged"}));
}

TEST_F(ServerAPITest, StateOverrides)
{
    Connect();
    Attach();
    Take();
    EXPECT_EQ(api.GetStateOverrideCount(), 0u);
    Feed(Message(300).U32(2).U32(1).Str("Wire").U32(2).Str("Flat"));
    // A new list raises both notices, the current-override notice first.
    EXPECT_EQ(Take(), (Lines{"CurrentStateOverrideChanged", "StateOverridesChanged"}));
    EXPECT_EQ(api.GetStateOverrideCount(), 2u);
    StateOverride o;
    api.GetStateOverride(1, o);
    EXPECT_EQ(o.name, L"Flat");
    Feed(Message(301).U32(1));
    EXPECT_EQ(Take(), Lines{"CurrentStateOverrideChanged"});
    Feed(Message(301).U32(1));
    // Repeating the current override is no change.
    EXPECT_EQ(Take(), Lines{});
    api.SelectStateOverride(1);
    // Selecting the override that is already current sends nothing.
    EXPECT_EQ(Take(), Lines{});
    api.SelectStateOverride(2);
    EXPECT_EQ(Take(), Lines{"> 301 2"});
    EXPECT_EQ(api.GetCurrentStateOverride(), 1);  // until the server confirms
    // The same list again still resets the current override and tells both.
    Feed(Message(300).U32(2).U32(1).Str("Wire").U32(2).Str("Flat"));
    EXPECT_EQ(Take(), (Lines{"CurrentStateOverrideChanged", "StateOverridesChanged"}));
    EXPECT_EQ(api.GetCurrentStateOverride(), -1);
}

TEST_F(ServerAPITest, ApplicationsAndSelection)
{
    Connect();
    Take();
    Feed(TwoApplications());
    EXPECT_EQ(Take(), Lines{"ApplicationsChanged"});
    ApplicationInfo app;
    // GetApplication takes a list position. The second application's category is the second one
    // listed, index 1.
    api.GetApplication(1, app);
    EXPECT_EQ(app.name, L"System View");
    EXPECT_EQ(app.categoryIndex, 1u);
    std::wstring category;
    api.GetApplicationCategory(0, category);
    EXPECT_EQ(category, L"Apps");
    api.SelectSystemView();
    // The request carrying the application's id and pid goes out after the notice.
    EXPECT_EQ(Take(), (Lines{"SelectedApplicationChanged", "> 305 12 200"}));
    EXPECT_EQ(api.GetSelectedApplicationId(), 12u);
    api.SelectApplication(ServerAPI::kNoSelection, nullptr);
    // kNoSelection still sends a request, and the selected pid reads back as -1.
    EXPECT_EQ(Take(), (Lines{"SelectedApplicationChanged", "> 305 3735882269 4294967295"}));
    EXPECT_EQ(api.GetSelectedApplicationPid(), -1);
}

// A failed start is told by the server (or the Android scheme) as "no application" while none
// is current: the listeners must learn that the selection ended, or they wait for ever.
TEST_F(ServerAPITest, ASelectionThatEndsWithoutAnApplicationIsReported)
{
    Connect();
    Feed(TwoApplications());
    Take();
    const Message noApplication = Message(305).U32(NO_APPLICATION).U32(0xFFFFFFFF);

    api.SelectApplication(0, nullptr);
    // Position 0 is Game, id 11 with pid 100.
    EXPECT_EQ(Take(), (Lines{"SelectedApplicationChanged", "> 305 11 100"}));
    Feed(noApplication);
    // Answering with no application ends the pending selection, and listeners hear of it.
    EXPECT_EQ(Take(), Lines{"SelectedApplicationChanged"});
    EXPECT_EQ(api.GetSelectedApplicationId(), NO_APPLICATION);
    Feed(noApplication);  // nothing was selected: nothing to tell
    EXPECT_EQ(Take(), Lines{});

    // A selection that the server answers with the application already current only clears.
    Attach(11, 100);
    api.SelectApplication(1, nullptr);
    Take();
    Attach(11, 100);
    // Attaching the application that is already current clears the pending selection without any
    // notice.
    EXPECT_EQ(Take(), Lines{});
    EXPECT_EQ(api.GetSelectedApplicationId(), NO_APPLICATION);
}

// A lost server is told by OnConnectionChanged; a selection it cuts short adds no notice.
TEST_F(ServerAPITest, DetachWithASelectionUnderWayKeepsItsNotices)
{
    Connect();
    Feed(Message(304).U32(1).U32(11).U32(100).Str("Game").Str("Apps"));
    api.SelectApplication(0, nullptr);
    Take();
    api.SetServer(nullptr);
    // Detaching raises the actions, applications and connection notices; the pending selection is
    // dropped silently.
    EXPECT_EQ(Take(), (Lines{"ActionsChanged", "ApplicationsChanged", "ConnectionChanged"}));
    EXPECT_EQ(api.GetSelectedApplicationId(), NO_APPLICATION);
}

TEST_F(ServerAPITest, SwitchingApplicationsClosesTheOldOneFirst)
{
    Connect();
    Attach(5);
    Feed(Message(306).U32(1).Str("CPU").Str("x86"));
    Feed(Message(300).U32(1).U32(1).Str("Wire"));
    Feed(Message(301).U32(1));
    Take();
    Feed(Message(305).U32(0xFFFFFFFF).U32(0));  // ignored while an application is current
    EXPECT_EQ(Take(), Lines{});
    Attach(6);
    // The old application is closed with all its notices before the new one is attached and the
    // settings are resent.
    EXPECT_EQ(Take(), (Lines{
                          "ActionsChanged",
                          "SelectedApplicationChanged",
                          "ApplicationClosed",
                          "CurrentStateOverrideChanged",
                          "StateOverridesChanged",
                          "SystemInfoChanged",
                          "SelectedApplicationChanged",
                          "ActionsChanged",
                          "> 309 0",
                          "> 292 1000,20000",
                          "> 294 1000",
                          "> 297 1",
                      }));
    // Closing the old application also cleared its system info.
    EXPECT_EQ(api.GetSystemInfoCount(), 0u);
    EXPECT_EQ(api.GetSystemInfo(0), nullptr);
}

TEST_F(ServerAPITest, DetachClearsEverythingInOrder)
{
    SampleLog a(log, "a");
    auto sa = api.AddMetricListener(L"m.a", &a);
    Connect();
    Feed(Message(304).U32(1).U32(5).U32(77).Str("Game").Str("Apps"));
    Attach();
    Feed(Message(291).U32(1).Record("m.a", "A", "", "", 1, 0, 0, {}).U32(0));
    Feed(Message(293).U32(1).Str("m.a"));
    Take();
    api.SetServer(&encoder);  // already attached: nothing
    EXPECT_EQ(Take(), Lines{});
    api.SetServer(nullptr);
    // Detach first clears the metric list and the subscribed list, then closes the application,
    // then clears the application list, and ends with ConnectionChanged.
    EXPECT_EQ(Take(), (Lines{
                          "MetricListChanged",
                          "SubscribedMetrics null",
                          "ActionsChanged",
                          "SelectedApplicationChanged",
                          "ApplicationClosed",
                          "SubscribedMetrics null",
                          "ActionsChanged",
                          "ApplicationsChanged",
                          "ConnectionChanged",
                      }));
    EXPECT_EQ(api.GetServer(), nullptr);
    EXPECT_EQ(api.GetCurrentApplicationId(), NO_APPLICATION);
    EXPECT_EQ(api.GetApplicationCount(), 0u);
    EXPECT_EQ(api.GetApplicationCategoryCount(), 1u);  // kept until the next list
    api.SetServer(nullptr);
    // A second detach finds nothing to clear and raises nothing.
    EXPECT_EQ(Take(), Lines{});
}

TEST_F(ServerAPITest, ListenersMayUnsubscribeDuringDelivery)
{
    SampleLog a(log, "a"), b(log, "b");
    std::unique_ptr<Subscription> sa = api.AddMetricListener(L"m.a", &a);
    std::unique_ptr<Subscription> sb = api.AddMetricListener(L"m.a", &b);
    // b is called first (newest first) and ends both registrations of the entry.
    b.hook = [&] {
        sa.reset();
        sb.reset();
    };
    ServerLog second(log);
    std::unique_ptr<Subscription> secondSub = api.AddServerListener(&second);
    // The hook ends the second listener's registration during the attach notices, so the second
    // listener is gone before the message below.
    listener.hook = [&] { secondSub.reset(); };
    Connect();
    Attach();
    Feed(Message(293).U32(1).Str("m.a"));
    Take();
    Feed(Message(298).U32(2).Sample(1, 1, 1, 0, 0).Sample(2, 2, 2, 0, 0));
    // Sample 2 reaches nobody, because both registrations ended during sample 1. Losing the last
    // listener of m.a sends an empty list.
    EXPECT_EQ(Take(), (Lines{"b 1 [1,1] base 0 t 0", "> 293 0"}));
    listener.hook = nullptr;
    api.PostMessage(L"x", 0);
    // Only the fixture's listener hears the message.
    EXPECT_EQ(Take(), Lines{"Message 0 x"});
    // A new listener for the same URI gets a fresh entry.
    SampleLog c(log, "c");
    auto sc = api.AddMetricListener(L"m.a", &c);
    EXPECT_EQ(Take(), Lines{"> 293 0"});  // no metric list: nothing listed to send
    Feed(Message(298).U32(1).Sample(3, 3, 3, 0, 0));
    // The accepted list from the server still names m.a at index 0, so c receives the sample
    // although no list naming m.a was sent for it.
    EXPECT_EQ(Take(), Lines{"c 3 [3,3] base 0 t 0"});
}

}  // namespace

namespace {

// An IServer that takes the application list over, as the Android scheme does.
class ListOwningServer : public IServer {
public:
    void SelectApplication(uint32_t id, uint32_t pid, const wchar_t* args) override
    {
        // A null args pointer is recorded as (null).
        calls.push_back("select " + std::to_string(id) + " " + std::to_string(pid) + " " +
                        Utf8::FromWide(args ? args : L"(null)"));
    }
    bool OnApplicationList(const std::vector<ApplicationInfo>& apps) override
    {
        // Returning true tells the API that the server took the list, which keeps
        // ApplicationsChanged from being raised.
        calls.push_back("list " + std::to_string(apps.size()));
        return true;
    }
    void ConnectApplication(const ConnectionAddress& a) override
    {
        calls.push_back("connect " + Utf8::FromWide(a.text));
    }
    bool GetApplicationAddress(ConnectionAddress& a) override
    {
        a.text = L"android://dev";
        return true;
    }
    bool IsApplicationConnection() override { return true; }
    Lines calls;
};

TEST(ServerAPIWithoutServer, ApplicationConnectionsGoThroughTheAttachedServer)
{
    Lines log;
    ServerLog listener(log);
    ServerAPI api(0);
    auto sub = api.AddServerListener(&listener);
    ConnectionAddress address;
    EXPECT_FALSE(api.IsApplicationConnection());
    EXPECT_FALSE(api.GetApplicationAddress(address));
    // With no server attached, ConnectApplication is accepted and has no visible effect.
    api.ConnectApplication(address);

    ListOwningServer server;
    api.SetServer(&server);
    log.clear();
    ApplicationInfo app;
    app.id = 3;
    app.pid = 0xFFFFFFFF;
    app.name = L"Game";
    api.OnApplications({app}, {L"Analyzable applications"});
    // The list still reaches the server, and the API keeps its own copy, as the count below shows.
    EXPECT_EQ(log, Lines{});  // the server took the list over
    EXPECT_EQ(api.GetApplicationCount(), 1u);
    // Position 0 is the application with id 3. The server receives its id, its pid and the
    // arguments.
    api.SelectApplication(0, L"--args");
    EXPECT_TRUE(api.IsApplicationConnection());
    EXPECT_TRUE(api.GetApplicationAddress(address));
    api.ConnectApplication(address);
    EXPECT_EQ(server.calls,
              (Lines{"list 1", "select 3 4294967295 --args", "connect android://dev"}));
    // A pid of 0xFFFFFFFF reads back as -1.
    EXPECT_EQ(api.GetSelectedApplicationPid(), -1);
    EXPECT_EQ(api.GetFeatureMask(), 0u);
}

}  // namespace
