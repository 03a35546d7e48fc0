// The "android" scheme against in-process stand-ins of the device manager, devices and
// applications: the test makes every device announcement itself.
#include "android/SchemeHandlerAndroid.h"

#include "ServerAPI/MessageHeader.h"
#include "config/Utf8.h"
#include "server/ConnectionAddress.h"
#include "server/ServerAPI.h"
#include "tests/support/FakeAndroid.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/StatusRecorder.h"

#include <gtest/gtest.h>

namespace {

using test::CallLog;
using test::FakeDevice;
using test::FakeDeviceManager;
using Events = std::vector<std::string>;

// Prefix that the handler puts before the reason in failed connection attempts; the cases below
// add their messages to it.
const std::string kConnError = "Connection error: ";
const std::string kNotFound = "Android* OS device is not found. Check the device connection.";

// Records server listener notifications in the order they arrive, so a test can check both order
// and absence.
struct ServerEvents : IServerListener {
    void OnApplicationsChanged() override { events.push_back("applications"); }
    void OnConnectionChanged() override { events.push_back("connection"); }
    Events events;
};

// A server that some other scheme attached.
struct OtherServer : IServer {
    void SelectApplication(uint32_t, uint32_t, const wchar_t*) override {}
    bool OnApplicationList(const std::vector<ApplicationInfo>&) override { return false; }
    void ConnectApplication(const ConnectionAddress&) override {}
    bool GetApplicationAddress(ConnectionAddress&) override { return false; }
    bool IsApplicationConnection() override { return false; }
};

// Keeps the wide text as delivered, so a test can check that UTF-8 from a device is decoded into
// wide characters.
struct WideStatus : IConnectionStatusListener {
    void OnStatusMessage(const std::wstring& text, int code) override
    {
        texts.push_back(std::to_wstring(code) + L" " + text);
    }
    std::vector<std::wstring> texts;
};

struct AndroidScheme : ::testing::Test {
    AndroidScheme() { Make(manager); }

    // The old status subscription ends before the old handler is replaced by the assignment below.
    void Make(std::shared_ptr<Android::IDeviceManager> deviceManager)
    {
        statusSubscription.reset();
        handler = std::make_unique<SchemeHandlerAndroid>(&server, std::move(deviceManager));
        status = std::make_unique<StatusRecorder>(handler.get());
        statusSubscription = handler->AddStatusListener(status.get());
    }
    // exchange hands back what was collected and leaves the list empty, so each check sees only
    // what happened since the last take.
    Events TakeStatus() { return std::exchange(status->events, {}); }
    CallLog TakeCalls() { return std::exchange(calls, {}); }

    // "android://" with one device, initialised: state 0 with its applications on offer.
    std::shared_ptr<FakeDevice> Connected(const std::vector<std::string>& labels = {"Game", "Tool"})
    {
        auto device = manager->AddDevice("emulator-5554");
        for (const std::string& label : labels)
            device->AddApplication(label, "Analyzable applications");
        handler->Connect(ConnectionAddress::Parse(L"android://"), false);
        // The fake reports that initialisation has finished, which moves the handler to connected
        // and offers the applications.
        device->Initialized();
        EXPECT_EQ(handler->GetState(), CONNECTION_CONNECTED);
        TakeStatus();
        TakeCalls();
        return device;
    }
    // Selected, forwarded and started: the application is held.
    void Started(FakeDevice& device, uint32_t index = 0)
    {
        server.SelectApplication(index, nullptr);
        // The fake answers with the application's server address, which lets the handler start the
        // selected application.
        device.ServerAddress("localhost:27070");
        TakeCalls();
    }

    CallLog calls;
    // The fake manager and its devices write into the fixture's call log, so TakeCalls sees every
    // request the handler makes.
    std::shared_ptr<FakeDeviceManager> manager = std::make_shared<FakeDeviceManager>(calls);
    ServerAPI server{0xffffffff};
    std::unique_ptr<SchemeHandlerAndroid> handler;
    std::unique_ptr<StatusRecorder> status;
    std::unique_ptr<Subscription> statusSubscription;
};

TEST_F(AndroidScheme, FailedAttemptsAreReportedOnceByTheNextPollAndEndInState1)
{
    struct Case {
        const char* name;
        const wchar_t* address;
        std::vector<std::string> serials;
        bool adbFound;
        bool withManager;
        std::string message;
    };
    const Case cases[] = {
        {"no manager",
         L"android://",
         {"A1"},
         true,
         false,
         "Android* target profiling is disabled. This may be due to an incorrect adb path. Update "
         "the adb path in the Settings dialog."},
        {"adb not found",
         L"android://",
         {"A1"},
         false,
         true,
         "Android* target profiling is disabled. This may be due to an incorrect adb path. Update "
         "the adb path in the Settings dialog."},
        {"tcp scheme",
         L"tcp://A1",
         {"A1"},
         true,
         true,
         "URI scheme is not supported. Modify URI and try again."},
        {"two devices, no serial", L"android://", {"A1", "B2"}, true, true, kNotFound},
        {"no devices", L"android://", {}, true, true, kNotFound},
        {"unknown serial", L"android://C3", {"A1", "B2"}, true, true, kNotFound},
        {"serial without its port",
         L"android://10.0.0.7",
         {"10.0.0.7:5555"},
         true,
         true,
         kNotFound},
    };
    // Each case builds a new manager and handler, so no state carries over from an earlier case.
    for (const Case& c : cases) {
        manager = std::make_shared<FakeDeviceManager>(calls);
        for (const std::string& serial : c.serials) manager->AddDevice(serial);
        manager->adbFound = c.adbFound;
        // withManager false gives the handler no device manager at all, which produces the same
        // text as a missing adb.
        Make(c.withManager ? manager : nullptr);
        handler->Connect(ConnectionAddress::Parse(c.address), false);
        // Connect itself reports only the connecting state; the failure waits for the next Update.
        EXPECT_EQ(TakeStatus(), (Events{"state 2"})) << c.name;
        EXPECT_EQ(handler->GetState(), CONNECTION_CONNECTING) << c.name;
        handler->Update(0.016);
        EXPECT_EQ(TakeStatus(), (Events{"status 3 " + kConnError + c.message, "state 1"}))
            << c.name;
        // A second Update adds nothing, so each failure is reported exactly once.
        handler->Update(0.016);
        EXPECT_EQ(TakeStatus(), Events{}) << c.name;
        EXPECT_EQ(handler->GetDevice(), nullptr) << c.name;
    }
}

TEST_F(AndroidScheme, AddressPicksTheDevice)
{
    struct Case {
        const wchar_t* address;
        std::vector<std::string> serials;
        std::string picked;
        std::wstring addressAfter;
    };
    const Case cases[] = {
        {L"android://", {"emulator-5554"}, "emulator-5554", L"android://emulator-5554"},
        {L"android:///trace", {"emulator-5554"}, "emulator-5554", L"android://emulator-5554/trace"},
        {L"android://B2", {"A1", "B2"}, "B2", L"android://B2"},
        {L"android://10.0.0.7:5555",
         {"A1", "10.0.0.7:5555"},
         "10.0.0.7:5555",
         L"android://10.0.0.7:5555"},
        {L"A1", {"A1", "B2"}, "A1", L"A1"},  // no scheme: the whole text is the serial
    };
    for (const Case& c : cases) {
        manager = std::make_shared<FakeDeviceManager>(calls);
        for (const std::string& serial : c.serials) manager->AddDevice(serial);
        Make(manager);
        handler->SetVsyncControlEnabled(true);
        // Drops the call made by SetVsyncControlEnabled before Connect, so the check sees only
        // what Connect asks of the device.
        TakeCalls();
        handler->Connect(ConnectionAddress::Parse(c.address), true);
        // The device is found at once here, so the connecting state is reported twice before any
        // Update.
        EXPECT_EQ(TakeStatus(), (Events{"state 2", "state 2"})) << c.picked;
        ASSERT_NE(handler->GetDevice(), nullptr) << c.picked;
        EXPECT_EQ(handler->GetDevice()->GetSerial(), c.picked);
        EXPECT_EQ(handler->GetAddress().text, c.addressAfter) << c.picked;
        EXPECT_EQ(TakeCalls(), (CallLog{c.picked + " initialize 1 vsync-control 1"})) << c.picked;
    }
}

TEST_F(AndroidScheme, FailedSearchAfterAnEarlierConnectionFailsInsteadOfReusingTheOldDevice)
{
    manager->AddDevice("A1");
    auto b2 = manager->AddDevice("B2");
    handler->Connect(ConnectionAddress::Parse(L"android://B2"), false);
    b2->Initialized();
    handler->Disconnect();
    // Completes the option step that the disconnection started, so B2 is left idle before it is
    // removed.
    b2->OptionsApplied();
    TakeStatus();
    TakeCalls();
    // B2 is the last device in the list, so pop_back takes it out of the manager.
    manager->devices.pop_back();  // B2 unplugged

    handler->Connect(ConnectionAddress::Parse(L"android://B2"), false);
    handler->Update(0.016);
    EXPECT_EQ(TakeStatus(), (Events{"state 2", "status 3 " + kConnError + kNotFound, "state 1"}));
    // The handler still cancels and applies options on the B2 object it held, but it never
    // initialises that device again.
    EXPECT_EQ(TakeCalls(), (CallLog{"B2 cancel", "B2 apply options"}));  // no initialisation
}

TEST_F(AndroidScheme, InitialisedDeviceIsOfferedAsTheServersApplicationList)
{
    ServerEvents serverEvents;
    auto serverSubscription = server.AddServerListener(&serverEvents);
    auto device = manager->AddDevice("emulator-5554");
    device->AddApplication("System View", "System Profiling");
    device->AddApplication("Game", "Analyzable applications");
    device->AddApplication("Tool", "Non-analyzable applications", false);
    device->AddApplication("Gr\xC3\xBC\xC3\x9F"
                           "e",
                           "Analyzable applications");
    handler->Connect(ConnectionAddress::Parse(L"android://"), false);
    device->Initialized();

    EXPECT_EQ(TakeStatus(), (Events{"state 2", "state 2", "state 0"}));
    EXPECT_EQ(server.GetServer(), static_cast<IServer*>(handler.get()));
    EXPECT_EQ(serverEvents.events, (Events{"connection", "applications"}));
    struct Expected {
        const wchar_t* name;
        const char* component;
        uint32_t categoryIndex;
    };
    // Category indexes follow the order in which categories first appear: "System Profiling" 0,
    // analysable 1, non-analysable 2. The component comes from the fake's naming.
    const Expected expected[] = {{L"System View", "com.example.System View/.Main", 0},
                                 {L"Game", "com.example.Game/.Main", 1},
                                 {L"Tool", "com.example.Tool/.Main", 2},
                                 {L"Gr\u00fc\u00dfe",
                                  "com.example.Gr\xC3\xBC\xC3\x9F"
                                  "e/.Main",
                                  1}};
    ASSERT_EQ(server.GetApplicationCount(), 4u);
    for (uint32_t i = 0; i < 4; ++i) {
        ApplicationInfo info;
        server.GetApplication(i, info);
        // Ids are the list position plus one, and pid stays 0xffffffff until a real process is
        // known.
        EXPECT_EQ(info.id, i + 1);
        EXPECT_EQ(info.pid, 0xffffffffu);
        EXPECT_EQ(info.name, expected[i].name);
        EXPECT_EQ(info.category, expected[i].component);
        EXPECT_EQ(info.categoryIndex, expected[i].categoryIndex);
        EXPECT_EQ(info.icon, device->applications[i]->GetIcon());
    }
    ASSERT_EQ(server.GetApplicationCategoryCount(), 3u);
    std::wstring category;
    server.GetApplicationCategory(2, category);
    EXPECT_EQ(category, L"Non-analyzable applications");
}

TEST_F(AndroidScheme, WithoutAnalysableApplicationsTheHintIsGivenAndTheCategoryAdded)
{
    auto device = manager->AddDevice("emulator-5554");
    device->AddApplication("Tool", "Non-analyzable applications", false);
    handler->Connect(ConnectionAddress::Parse(L"android://"), false);
    device->Initialized();
    EXPECT_EQ(TakeStatus(),
              (Events{"state 2", "state 2", "state 0",
                      "status 4 All applications are non-analyzable. Define 'debuggable' and "
                      "'INTERNET' permissions in AndroidManifest.xml."}));
    // The analysable category is added even though it is empty, so the list has two categories but
    // only one application.
    ASSERT_EQ(server.GetApplicationCategoryCount(), 2u);
    std::wstring category;
    server.GetApplicationCategory(1, category);
    EXPECT_EQ(category, L"Analyzable applications");
    EXPECT_EQ(server.GetApplicationCount(), 1u);
}

TEST_F(AndroidScheme, RefusedRunAsEndsTheConnectionAfterTheOptionStep)
{
    auto device = manager->AddDevice("emulator-5554");
    device->runAsState = Android::RunAsPackageUnknown;
    handler->Connect(ConnectionAddress::Parse(L"android://"), false);
    TakeStatus();
    device->Initialized();
    // The refusal is reported as soon as the device is initialised, and the state changes at once,
    // yet "state 1" waits until the option step ends.
    EXPECT_EQ(
        TakeStatus(),
        (Events{"status 3 Cannot run application. This platform is not debuggable. Contact the "
                "Vexa support team."}));
    EXPECT_EQ(handler->GetState(), CONNECTION_DISCONNECTED);
    device->OptionsApplied();
    EXPECT_EQ(TakeStatus(), (Events{"state 1"}));
    EXPECT_EQ(server.GetServer(), nullptr);
}

TEST_F(AndroidScheme, FirstSelectionForwardsThenStartsWithTheArguments)
{
    auto device = Connected();
    server.SelectApplication(1, L"--es level \u00e9");
    // The first selection asks for a port forward and starts nothing until the device reports the
    // server's address.
    EXPECT_EQ(TakeCalls(), (CallLog{"emulator-5554 cancel", "forward 27062 37071 27072"}));
    device->ServerAddress("localhost:27063");
    // The wide arguments are passed on as UTF-8, here with é as two bytes.
    EXPECT_EQ(TakeCalls(), (CallLog{"start Tool --es level \xC3\xA9"}));
    // Selecting the same id again does nothing.
    handler->SelectApplication(2, 0xffffffff, nullptr);
    EXPECT_EQ(TakeCalls(), CallLog{});
}

TEST_F(AndroidScheme, SwitchingApplicationsReappliesOptionsAndStartsWithoutForwarding)
{
    auto device = Connected();
    Started(*device, 0);
    server.SelectApplication(1, nullptr);
    // With a forward already set up, switching applies options first and starts the other
    // application only when the device confirms.
    EXPECT_EQ(TakeCalls(), (CallLog{"emulator-5554 cancel", "emulator-5554 apply options"}));
    device->OptionsApplied();
    EXPECT_EQ(TakeCalls(), (CallLog{"start Tool (null)"}));
}

TEST_F(AndroidScheme, DeselectingWhileRunningStartsNothingAfterTheOptionStep)
{
    auto device = Connected();
    Started(*device, 0);
    handler->SelectApplication(NO_APPLICATION, 0xffffffff, nullptr);
    EXPECT_EQ(TakeCalls(), (CallLog{"emulator-5554 cancel", "emulator-5554 apply options"}));
    device->OptionsApplied();
    // With no application chosen, finishing the option step starts nothing, and the device stays
    // connected.
    EXPECT_EQ(TakeCalls(), CallLog{});
    EXPECT_EQ(handler->GetState(), CONNECTION_CONNECTED);
}

TEST_F(AndroidScheme, ApplicationErrorClearsTheSelectionAndKeepsTheDevice)
{
    auto device = Connected();
    Started(*device, 0);
    device->applications[0]->Failed("Failed to connect to the application.");
    EXPECT_EQ(TakeStatus(),
              (Events{"status 3 Application error: Failed to connect to the application."}));
    EXPECT_EQ(server.GetCurrentApplicationId(), NO_APPLICATION);
    EXPECT_EQ(handler->GetState(), CONNECTION_CONNECTED);
    // The same application again is a new selection, started on the port forwarded before.
    server.SelectApplication(0, nullptr);
    // Reselecting after a failure cancels and then starts directly on the earlier forward, with no
    // option step in between.
    EXPECT_EQ(TakeCalls(), (CallLog{"emulator-5554 cancel", "start Game (null)"}));
    // The device's words are cut before they are shown.
    device->applications[0]->Failed(std::string(1 << 20, 'w'));
    // A text of 1<<20 bytes is cut to kMaxPeerTextBytes - 3 bytes plus a three-byte ellipsis, so
    // kMaxPeerTextBytes bytes are shown in all.
    EXPECT_EQ(TakeStatus(), (Events{"status 3 Application error: " +
                                    std::string(kMaxPeerTextBytes - 3, 'w') + "\xE2\x80\xA6"}));
}

TEST_F(AndroidScheme, SelectionOfAnIdOutsideTheListIsRefused)
{
    auto device = Connected();
    // With two applications the valid ids are 1 and 2, so 3, 0 and 0x7fffffff are each outside the
    // list.
    for (uint32_t id : {3u, 0u, 0x7fffffffu}) {
        handler->SelectApplication(id, 0, nullptr);
        // If the handler did forward, the fake answers with the address, so any start that follows
        // would show up in the check below.
        if (calls.back() == "forward 27062 37071 27072") device->ServerAddress("localhost:27062");
        EXPECT_EQ(TakeStatus(), (Events{"status 3 Application error"})) << id;
        for (const std::string& call : TakeCalls())
            EXPECT_EQ(call.find("start"), std::string::npos) << id;
        EXPECT_EQ(server.GetCurrentApplicationId(), NO_APPLICATION);
    }
}

TEST_F(AndroidScheme, DisconnectLeavesAnotherSchemesServerAttached)
{
    Connected();
    OtherServer other;
    server.SetServer(&other);
    handler->Disconnect();
    // Disconnect clears only the server that the handler attached itself, so another scheme's
    // server stays attached.
    EXPECT_EQ(server.GetServer(), &other);
    // Detaches the local OtherServer before it goes out of scope.
    server.SetServer(nullptr);
}

TEST_F(AndroidScheme, DisconnectionFinishesWithTheOptionStepOrADeviceError)
{
    for (bool byError : {false, true}) {
        auto device = Connected();
        handler->Disconnect();
        EXPECT_EQ(TakeCalls(), (CallLog{"emulator-5554 cancel", "emulator-5554 apply options"}))
            << byError;
        EXPECT_EQ(server.GetServer(), nullptr);
        EXPECT_EQ(TakeStatus(), Events{}) << byError;
        if (byError)
            device->Failed("write failed");
        else
            device->OptionsApplied();
        // A device error during the option step ends the disconnection the same way as success:
        // state 1 and no message.
        EXPECT_EQ(TakeStatus(), (Events{"state 1"})) << byError;  // no error message
        // The handler no longer listens to the device, so a late Initialized leaves it
        // disconnected.
        device->Initialized();                                    // no longer subscribed
        EXPECT_EQ(handler->GetState(), CONNECTION_DISCONNECTED);
        // Empties the fake's device list, so the next round's Connected adds the only device
        // again.
        manager->devices.clear();
    }
}

TEST_F(AndroidScheme, ReconnectingBeforeTheOptionStepOfTheDisconnectionCompletesStillConnects)
{
    auto device = Connected();
    handler->Disconnect();
    handler->Connect(ConnectionAddress::Parse(L"android://"), false);
    // The option step that belongs to the disconnection must not cut short the new attempt, which
    // still connects once the device is initialised.
    device->OptionsApplied();  // the disconnection's option step
    device->Initialized();
    EXPECT_EQ(handler->GetState(), CONNECTION_CONNECTED);
    EXPECT_EQ(TakeStatus(), (Events{"state 2", "state 2", "state 0"}));
}

TEST_F(AndroidScheme, DeviceAndManagerErrorsAreDecodedAndDisconnect)
{
    WideStatus wide;
    auto wideSubscription = handler->AddStatusListener(&wide);
    // Setting the manager that is already in use does not double its reports: each failure below
    // appears once.
    handler->SetDeviceManager(manager);
    auto device = Connected();
    device->Failed("Ger\xC3\xA4t getrennt");
    // A device error disconnects at once; the option step afterwards only completes the cleanup.
    EXPECT_EQ(handler->GetState(), CONNECTION_DISCONNECTED);
    device->OptionsApplied();
    manager->Failed("adb: \xE2\x80\x9C"
                    "A1\xE2\x80\x9D not found");
    // An empty reason gives "Device error" without the colon.
    manager->Failed("");                         // a command that failed without a word
    manager->Failed(std::string(1 << 20, 'w'));  // the device's words: cut before they are shown
    const std::wstring cut = std::wstring(kMaxPeerTextBytes - 3, L'w') + L"\u2026";
    EXPECT_EQ(wide.texts,
              (std::vector<std::wstring>{L"3 Device error: Ger\u00e4t getrennt",
                                         L"3 Device error: adb: \u201cA1\u201d not found",
                                         L"3 Device error", L"3 Device error: " + cut}));
}

TEST_F(AndroidScheme, TransportTextsAreRewrittenIntoTheAndroidTexts)
{
    struct Case {
        std::wstring text;
        std::string shown;
    };
    // Only the exact texts "Connection error" and "Connection broken" are replaced; longer texts,
    // even with just a period added, pass through unchanged.
    const Case cases[] = {
        {L"Connection error",
         "Connection to the Android* application has failed. Contact the Vexa support team."},
        {L"Connection broken", "Connection to the Android* application was lost. Try to reconnect "
                               "to Android* application."},
        {L"Connection error: refused", "Connection error: refused"},
        {L"Connection broken.", "Connection broken."},
    };
    for (const Case& c : cases) {
        handler->OnStatusMessage(c.text, 3);
        EXPECT_EQ(TakeStatus(), (Events{"status 3 " + c.shown})) << c.shown;
    }
}

TEST_F(AndroidScheme, AdbFolderGoesInFrontOfTheSavedPath)
{
    ScopedEnv path("PATH", "/usr/bin");
    // The handler is made after PATH is set, so it works from "/usr/bin" as the base path.
    Make(manager);
    handler->SetAdbPath("/opt/sdk/platform-tools");
    EXPECT_EQ(std::string(getenv("PATH")), "/opt/sdk/platform-tools:/usr/bin");
    // The new folder replaces the previous one in front of the base path rather than being added
    // before it.
    handler->SetAdbPath("/other");
    EXPECT_EQ(std::string(getenv("PATH")), "/other:/usr/bin");
    // An empty folder puts back the base path alone.
    handler->SetAdbPath("");
    EXPECT_EQ(std::string(getenv("PATH")), "/usr/bin");
}

TEST_F(AndroidScheme, NewDeviceManagerGetsThePackageFolderAndIsHeard)
{
    auto other = std::make_shared<FakeDeviceManager>(calls);
    // Set before the manager exists, so the manager set next must receive it.
    handler->SetPackageDirectory("/opt/vexa/");
    handler->SetDeviceManager(other);
    EXPECT_EQ(other->packageDirectory, "/opt/vexa/");
    EXPECT_EQ(handler->GetDeviceManager(), other);
    other->Failed("listing failed");
    EXPECT_EQ(TakeStatus(), (Events{"status 3 Device error: listing failed"}));
    // The replaced manager is no longer listened to, so its failure is not reported.
    manager->Failed("not heard");
    EXPECT_EQ(TakeStatus(), Events{});
}

TEST_F(AndroidScheme, ReferenceBoardReachesTheApplicationThroughTheMonitorAddress)
{
    auto device = manager->AddDevice("board");
    device->referenceBoard = true;
    device->AddApplication("Game", "Analyzable applications");
    handler->Connect(ConnectionAddress::Parse(L"android://"), false);
    device->Initialized();
    ApplicationInfo info;
    server.GetApplication(0, info);
    // On a reference board the application gets pid 1, and the server treats the link as an
    // application connection.
    EXPECT_EQ(info.pid, 1u);
    EXPECT_TRUE(server.IsApplicationConnection());

    ConnectionAddress out;
    // No network address means no application address.
    EXPECT_FALSE(handler->GetApplicationAddress(out));
    device->networkAddress = "10.0.0.9";
    ASSERT_TRUE(handler->GetApplicationAddress(out));
    EXPECT_EQ(out.host, L"10.0.0.9");
    // A host with an empty port is rejected, so no address is given.
    device->networkAddress = "10.0.0.9:";  // not an address
    EXPECT_FALSE(handler->GetApplicationAddress(out));

    TakeCalls();
    server.ConnectApplication(ConnectionAddress::Parse(L"10.0.0.5"));
    // Connecting to an application asks the device to monitor the given host, using the port that
    // this call log shows.
    EXPECT_EQ(TakeCalls(), (CallLog{"monitor 10.0.0.5:12721"}));

    // On a reference board, deselecting ends the whole connection instead of keeping the device.
    handler->SelectApplication(NO_APPLICATION, 0xffffffff, nullptr);
    EXPECT_EQ(handler->GetState(), CONNECTION_DISCONNECTED);
}

TEST_F(AndroidScheme, ServerListIsKeptFromListenersWhileAnApplicationIsHeld)
{
    auto device = Connected();
    ServerEvents serverEvents;
    auto serverSubscription = server.AddServerListener(&serverEvents);
    ApplicationInfo system{7, 4242, L"System", "sys", 0, nullptr};
    ApplicationInfo game{9, 4343, L"Game", "com.example.Game/.Main", 1, nullptr};
    // While no application has been started, the handler does not take over the server's
    // application list.
    EXPECT_FALSE(handler->OnApplicationList({system, game}));  // nothing started yet

    Started(*device, 0);
    // With an application started, the list from the client is kept from server listeners. The
    // entry of the second category becomes the current application, taking its id and pid.
    server.GetClient().OnApplications({system, game}, {L"System", L"Applications"});
    EXPECT_EQ(serverEvents.events, Events{});
    EXPECT_EQ(server.GetCurrentApplicationId(), 9u);
    EXPECT_EQ(server.GetCurrentApplicationPid(), 4343);
    // The device is left applying options on its own once the application is held.
    EXPECT_TRUE(device->autoApply);

    // Without an entry of the second category nothing is selected, and the list is still kept.
    server.GetClient().OnApplications({system}, {L"System"});
    EXPECT_EQ(serverEvents.events, Events{});
    EXPECT_EQ(server.GetCurrentApplicationId(), 9u);
}

}  // namespace
