// The "android" scheme end to end: the real device manager over the fake adb, and the fake
// measurement server listening on the loopback port that the fake's port forward reports.
#include "android/IDeviceManager.h"
#include "android/SchemeHandlerAndroid.h"
#include "server/ConnectionAddress.h"
#include "server/ServerAPI.h"
#include "tests/support/FakeAdbEnvironment.h"
#include "tests/support/FakeServerProcess.h"
#include "tests/support/StatusRecorder.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace {

using test::FakeAdbEnvironment;

const std::string kBroken = "status 3 Connection to the Android* application was lost. Try to "
                            "reconnect to Android* application.";

// One rooted device with two analysable applications (the companion adds "System View" first).
std::string AdbScenario(int firstFreePort)
{
    return R"({"devices": [{"applications": [
        {"component": "com.example.game/com.example.game.MainActivity", "label": "Example Game",
         "category": "Games", "debuggable": true, "internet": true, "kind": "Launcher", "abi": "x86", "pid": 4321},
        {"component": "com.example.other/com.example.other.MainActivity", "label": "Other Game",
         "category": "Games", "debuggable": true, "internet": true, "kind": "Launcher", "abi": "x86", "pid": 4400}]}],
        "forward": {"first_free_port": )" +
           std::to_string(firstFreePort) + "}}";
}

// The server inside the started application: its metric list only, so that the application
// attaches through the transport's handshake; a voltage file makes it send a malformed sample
// batch, a current file makes it close the connection. The malformed batch waits a second: a poll
// that took it together with the metric list would lose the list with it, and the subscription
// that answers the list would never be sent.
const char* const kServerScenario = R"({"time_limit": 600, "after_handshake": ["metric_list"],
    "reactions": {"295": [{"sleep": 1}, {"fault": "short_sample"}], "296": [{"close": true}]}})";

size_t Count(const std::vector<std::string>& lines, const std::string& part)
{
    return static_cast<size_t>(
        std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
            return line.find(part) != std::string::npos;
        }));
}

size_t Count(const std::string& text, const std::string& part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

struct AndroidSchemeEndToEnd : ::testing::Test {
    void Start(const std::string& adbScenario,
               const std::string& adbPath = FakeAdbEnvironment::AdbPath())
    {
        adb = std::make_unique<FakeAdbEnvironment>(adbScenario);
        manager = Android::CreateDeviceManager(adbPath.c_str(), false);
        handler = std::make_unique<SchemeHandlerAndroid>(&server, manager);
        status = std::make_unique<StatusRecorder>(handler.get());
        statusSubscription = handler->AddStatusListener(status.get());
    }
    bool PumpUntil(const std::function<bool()>& done)
    {
        return FakeAdbEnvironment::PumpUntil(
            [&](double seconds) {
                manager->Update(seconds);
                handler->Update(seconds);
            },
            done);
    }
    bool HasStatus(const std::string& event)
    {
        return std::find(status->events.begin(), status->events.end(), event) !=
               status->events.end();
    }
    void TearDown() override
    {
        statusSubscription.reset();
        handler.reset();
    }

    ServerAPI server{0xffffffff};
    std::unique_ptr<FakeAdbEnvironment> adb;
    std::shared_ptr<Android::IDeviceManager> manager;
    std::unique_ptr<SchemeHandlerAndroid> handler;
    std::unique_ptr<StatusRecorder> status;
    std::unique_ptr<Subscription> statusSubscription;
};

TEST_F(AndroidSchemeEndToEnd, ApplicationsStartBehindTheForwardedPortAndLinkToTheirServer)
{
    FakeServerProcess fake(kServerScenario, {"--port-range", "27062-27999"});
    ASSERT_NE(fake.Port(), 0);
    Start(AdbScenario(fake.Port()));
    IMetricListener fps;
    auto fpsSubscription = server.AddMetricListener(L"metric.dx.fps", &fps);
    handler->SetVoltageFile(L"/sys/volt");  // stored only: nothing is connected
    handler->SetFineGrained(true);

    ASSERT_TRUE(PumpUntil([&] { return manager->GetDevices()->GetCount() == 1; }));
    handler->Connect(ConnectionAddress::Parse(L"android://"), false);
    EXPECT_EQ(handler->GetAddress().text, L"android://emulator-5554");
    ASSERT_TRUE(PumpUntil([&] { return handler->GetState() != CONNECTION_CONNECTING; }))
        << ::testing::PrintToString(status->events);
    ASSERT_EQ(handler->GetState(), CONNECTION_CONNECTED)
        << ::testing::PrintToString(status->events);
    EXPECT_EQ(status->events, (std::vector<std::string>{"state 2", "state 2", "state 0"}));

    const wchar_t* names[] = {L"System View", L"Example Game", L"Other Game"};
    const uint32_t categories[] = {0, 1, 1};
    ASSERT_EQ(server.GetApplicationCount(), 3u);
    for (uint32_t i = 0; i < 3; ++i) {
        ApplicationInfo info;
        server.GetApplication(i, info);
        EXPECT_EQ(info.id, i + 1);
        EXPECT_EQ(info.name, names[i]);
        EXPECT_EQ(info.categoryIndex, categories[i]) << i;
    }

    // First selection: forward, start for analysis, connect; the handshake attaches it.
    server.SelectApplication(1, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return server.GetCurrentApplicationId() == 2; }))
        << ::testing::PrintToString(status->events);
    const std::string forward =
        "\"forward\", \"tcp:" + std::to_string(fake.Port()) + "\", \"tcp:27072\"]";
    EXPECT_EQ(Count(adb->Log(), forward), 1u);
    const size_t forwardsTried =
        Count(adb->Log(), "\"forward\", \"tcp:");  // lower ports may be taken
    EXPECT_EQ(Count(adb->Log(), "am start -a android.intent.action.MAIN -n com.example.game/"), 1u);
    // The metric list may come after the attach: only a polled handler answers it.
    EXPECT_TRUE(PumpUntil([&] { return Count(fake.Log(), "\"uris\": [\"metric.dx.fps\"]") > 0; }))
        << fake.Log();
    EXPECT_TRUE(fake.WaitForLog("\"path\": \"/sys/volt\""));
    EXPECT_TRUE(fake.WaitForLog("\"code\": 314, \"name\": \"IRC_FINEGRAINED\"")) << fake.Log();
    EXPECT_TRUE(fake.WaitForLog("{\"on\": 1}"));

    // Switching: options re-applied, the other application started on the same forward.
    server.SelectApplication(2, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return server.GetCurrentApplicationId() == 3; }))
        << ::testing::PrintToString(status->events);
    EXPECT_EQ(Count(adb->Log(), "\"forward\", \"tcp:"), forwardsTried);
    EXPECT_EQ(Count(adb->Log(), "am start -a android.intent.action.MAIN -n com.example.other/"),
              1u);
    EXPECT_TRUE(fake.WaitForLog("\"event\": \"accepted\""));
    EXPECT_EQ(Count(fake.Log(), "\"event\": \"accepted\""), 2u);
    EXPECT_EQ(Count(fake.Log(), "\"path\": \"/sys/volt\""), 1u);  // ServerAPI already holds it

    // A malformed message from the server ends the link, not the program.
    handler->SetVoltageFile(L"/sys/volt2");
    ASSERT_TRUE(PumpUntil([&] { return server.GetCurrentApplicationId() == NO_APPLICATION; }));
    EXPECT_TRUE(HasStatus(kBroken)) << ::testing::PrintToString(status->events);
    EXPECT_EQ(handler->GetState(), CONNECTION_CONNECTED);

    // The selection was cleared: a new one starts on the same forward; a closed connection
    // reads as lost.
    status->events.clear();
    server.SelectApplication(1, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return server.GetCurrentApplicationId() == 2; }));
    EXPECT_EQ(Count(adb->Log(), "\"forward\", \"tcp:"), forwardsTried);
    EXPECT_EQ(Count(adb->Log(), "am start -a android.intent.action.MAIN -n com.example.game/"), 2u);
    handler->SetCurrentFile(L"/sys/current");
    ASSERT_TRUE(PumpUntil([&] { return server.GetCurrentApplicationId() == NO_APPLICATION; }));
    EXPECT_EQ(status->events, (std::vector<std::string>{kBroken}))
        << ::testing::PrintToString(status->events);

    handler->Disconnect();
    EXPECT_EQ(server.GetServer(), nullptr);
    ASSERT_TRUE(PumpUntil([&] { return HasStatus("state 1"); }));
}

TEST_F(AndroidSchemeEndToEnd, FailedAttemptsAreReportedOnceAtTheNextPoll)
{
    struct Case {
        const char* name;
        const wchar_t* address;
        bool adbMissing;
        std::string text;
    };
    const Case cases[] = {
        {"adb missing", L"android://", true,
         "Android* target profiling is disabled. This may be due to an incorrect adb path. Update "
         "the adb path in the "
         "Settings dialog."},
        {"unknown serial", L"android://emulator-5556", false,
         "Android* OS device is not found. Check the device connection."},
        {"tcp scheme", L"tcp://emulator-5554", false,
         "URI scheme is not supported. Modify URI and try again."},
    };
    for (const Case& c : cases) {
        Start("{}", c.adbMissing ? "/nonexistent/adb" : FakeAdbEnvironment::AdbPath());
        ASSERT_TRUE(PumpUntil([&] {
            return c.adbMissing ? !manager->IsBusy() : manager->GetDevices()->GetCount() == 1;
        })) << c.name;
        handler->Connect(ConnectionAddress::Parse(c.address), false);
        handler->Update(0.01);
        handler->Update(0.01);
        EXPECT_EQ(status->events,
                  (std::vector<std::string>{"state 2", "status 3 Connection error: " + c.text,
                                            "state 1"}))
            << c.name;
        TearDown();
    }
}

}  // namespace
