// Device chains against the in-process scripted adb: time limits crossed by frame times,
// cancellation by owner, and the parsers of device outputs.
#include "android/Device.h"

#include "ServerAPI/MessageHeader.h"
#include "android/AdmTexts.h"
#include "android/IApplication.h"
#include "android/IconFile.h"
#include "tests/support/OpResult.h"
#include "tests/support/ScriptedDevice.h"

#include <gtest/gtest.h>

namespace {

using Android::Device;
using test::OpResult;
using test::RecordInto;

// Logs device and application callbacks; one instance can be subscribed both to a device and to
// its applications.
struct Events : Android::IDeviceListener, Android::IApplicationListener {
    void OnInitialized(std::shared_ptr<Android::IDevice>) override { log.push_back("initialized"); }
    void OnError(std::shared_ptr<Android::IDevice>, const std::string& text) override
    {
        log.push_back("error: " + text);
    }
    void OnServerFilesFound(std::shared_ptr<Android::IDevice>) override
    {
        log.push_back("server files");
    }
    void OnServerAddress(std::shared_ptr<Android::IDevice>, const std::string& address) override
    {
        log.push_back("address " + address);
    }
    void OnNativeActivityStarted(std::shared_ptr<Android::IDevice>) override
    {
        log.push_back("native started");
    }
    void OnStarted(std::shared_ptr<Android::IApplication>) override
    {
        log.push_back("app started");
    }
    void OnError(std::shared_ptr<Android::IApplication>, const std::string& text) override
    {
        log.push_back("app error: " + text);
    }
    std::vector<std::string> log;
};

// Every adb call is answered by a ScriptedDevice that simulates the phone and records its shell
// commands, while the device queues its work on an ADBConnection that Run pumps.
struct ScriptedDeviceTest : ::testing::Test {
    void SetUp() override
    {
        adb.respond = [this](const std::vector<std::string>& args) { return phone.Answer(args); };
        conn = std::make_shared<Android::ADBConnection>("adb");
        // The package directory given here does not exist.
        device = Device::Create(conn, {"S1", "device"}, 83, false, "/nonexistent/", false);
        sub = device->Subscribe(&events);
    }
    // Pumps with the given frame time until the queue is idle (bounded by count).
    void Run(double frame = 0.01, int maxUpdates = 10000)
    {
        // Stops once the connection is idle, or after maxUpdates so a chain that never ends cannot
        // hang a test; the frame time is what moves a chain past its time limits.
        for (int i = 0; i < maxUpdates && conn->IsBusy(); ++i) conn->Update(frame);
    }
    // Clearing the log and recorded shell calls afterwards leaves only the test's own commands for
    // later assertions.
    void Initialize()
    {
        device->Initialize(false);
        Run();
        ASSERT_EQ(events.log, (std::vector<std::string>{"initialized"}));
        events.log.clear();
        phone.shellCalls.clear();
    }
    // compare at offset 0 with the prefix length is a starts-with test on each recorded shell
    // command.
    int Count(const std::string& prefix) const
    {
        int n = 0;
        for (const auto& call : phone.shellCalls) n += call.compare(0, prefix.size(), prefix) == 0;
        return n;
    }

    test::ScriptedAdb adb;
    test::ScriptedDevice phone;
    Events events;
    std::shared_ptr<Android::ADBConnection> conn;
    std::shared_ptr<Device> device;
    std::unique_ptr<Android::Subscription> sub;
};

// ps never lists the package, so with one-second frames ps is retried until the time limit; the
// result is code 0 with the connect failure, and run-as never runs.
TEST_F(ScriptedDeviceTest, InjectionWithoutRootRetriesPsUntilTheTimeLimit)
{
    Initialize();
    OpResult result;
    device->InjectProcess(this, "com.a/.Main", Android::X86, RecordInto(result));
    Run(1.0);
    EXPECT_EQ(
        result,
        (OpResult{0, "Failed to connect to the application. Contact the Vexa support team."}));
    EXPECT_GT(Count("ps"), 3);
    EXPECT_EQ(Count("run-as"), 0);
}

// com.a:service is skipped because only the whole name matches, so pid 4322 is chosen and the
// injector runs through run-as in the ABI's subdirectory.
TEST_F(ScriptedDeviceTest, InjectionWithoutRootRunsTheInjectorThroughRunAs)
{
    Initialize();
    phone.ps = "USER PID PPID NAME\nu0_a7 4321 1 com.a:service\nu0_a7 4322 1 com.a\n";
    OpResult result;
    device->InjectProcess(this, "com.a/.Main", Android::Arm64, RecordInto(result));
    Run();
    EXPECT_EQ(result, (OpResult{1, "Device injected"}));
    EXPECT_EQ(device->GetProcessId(), "4322");
    EXPECT_EQ(
        phone.shellCalls,
        (std::vector<std::string>{
            "rm -f /data/data/com.brenmar.vexa.packageinfo/files/*.log", "ps -A",
            "run-as com.a /data/data/com.brenmar.vexa.packageinfo/files/arm64/injector_pie 4322"}));
}

TEST_F(ScriptedDeviceTest, ApplicationListThatNeverEndsFailsAfterTwentySecondsInTotal)
{
    // This list has no end marker, so the device keeps pulling it until the overall twenty-second
    // limit, then reports the timeout instead of initialized.
    phone.appList = "[com.a/.Main][Game A][Games][Debuggable][Internet][Launcher][x86]";
    device->Initialize(false);
    Run(0.5);
    EXPECT_EQ(events.log,
              (std::vector<std::string>{"error: Cannot get the applications list. Timeout "
                                        "occurred. Contact the Vexa support team."}));
    // Each pull is three commands of one pump each: about 20 / 1.5 pulls, then no more.
    EXPECT_GE(Count("cp "), 10);
    EXPECT_LE(Count("cp "), 16);
}

// Six updates leave the start chain running; once the subscription and every reference to the
// application are dropped, the chain stops.
TEST_F(ScriptedDeviceTest, DestroyingAnApplicationMidChainSilencesIt)
{
    Initialize();
    auto apps = device->GetApplications();
    ASSERT_EQ(apps->GetCount(), 2);
    auto app = apps->GetItem(1);
    Events appEvents;
    auto appSub = app->Subscribe(&appEvents);
    app->StartForAnalysis(nullptr);
    for (int i = 0; i < 6; ++i) conn->Update(0.01);
    ASSERT_TRUE(conn->IsBusy());
    size_t callsBefore = adb.calls.size();
    appSub.reset();
    apps.reset();
    app.reset();
    Run();
    EXPECT_TRUE(appEvents.log.empty());
    EXPECT_TRUE(events.log.empty());
    EXPECT_LE(adb.calls.size(), callsBefore + 1);  // at most the command that was running
}

// The server log never appears on the scripted phone, so its ls is repeated until twenty seconds
// have passed, then the application reports the connect failure.
TEST_F(ScriptedDeviceTest, SystemViewServerLogWaitEndsAfterTwentySeconds)
{
    Initialize();
    auto apps = device->GetApplications();
    auto systemView = apps->GetItem(0);
    ASSERT_EQ(systemView->GetLabel(), "System View");
    Events appEvents;
    auto appSub = systemView->Subscribe(&appEvents);
    systemView->StartForAnalysis(nullptr);
    Run(1.0);
    EXPECT_EQ(
        appEvents.log,
        (std::vector<std::string>{
            "app error: Failed to connect to the application. Contact the Vexa support team."}));
    EXPECT_GT(Count("ls /data/data/com.brenmar.vexa.packageinfo/files/vexa_server.log"), 2);
}

// A relayed command that succeeds stays silent; a failing one turns its output into the device
// error text.
TEST_F(ScriptedDeviceTest, ShellRelayAnnouncesOnlyFailures)
{
    conn->SetUseSu("S1", false);
    device->RemoveLogFiles(this, nullptr);
    Run();
    EXPECT_TRUE(events.log.empty());
    adb.next = {{"rm: permission denied\n", 1}};
    device->RemoveLogFiles(this, nullptr);
    Run();
    EXPECT_EQ(events.log, (std::vector<std::string>{"error: rm: permission denied\n"}));
}

// Injection runs first so ReleaseDebugWait has a process; the forward reply in each case decides
// the result.
TEST_F(ScriptedDeviceTest, FailedJdwpForwardCompletesTheChain)
{
    Initialize();
    phone.ps = "USER PID PPID NAME\nu0_a7 4322 1 com.a\n";
    device->InjectProcess(this, "com.a/.Main", Android::X86, nullptr);
    Run();
    struct Case {
        test::ScriptedReply forward;
        OpResult expected;
    };
    const Case cases[] = {
        {{"error: no such pid\n", 1}, {0, "error: no such pid\n"}},
        {{"", 1}, {0, "Failed to connect to the application. Contact the Vexa support team."}},
    };
    for (const Case& c : cases) {
        phone.forward = c.forward;
        OpResult result;
        device->ReleaseDebugWait(this, RecordInto(result));
        Run();
        EXPECT_EQ(result, c.expected);
    }
}

// No frequencies are known yet, so the request is refused.
TEST_F(ScriptedDeviceTest, RefusedFrequencyRangeReachesTheCompletionOrTheListeners)
{
    OpResult refused;
    device->WriteFrequencyStep(0, 0, RecordInto(refused));  // no frequencies known yet
    EXPECT_EQ(
        refused,
        (OpResult{0,
                  "Cannot set frequency step range. Device was not initialized. Contact the Vexa "
                  "support team."}));
    // The Write variant reports only to its completion.
    EXPECT_TRUE(events.log.empty());
    device->SetFrequencyStep(0, 0, false);  // refusals reach the listeners whatever notify says
    EXPECT_EQ(events.log.size(), 1u);
}

// Both refusals are made synchronously, before any command is queued.
TEST_F(ScriptedDeviceTest, StartForAnalysisRefusalsAreAnnouncedAtOnce)
{
    Initialize();
    // Parsing replaces the records, giving System View plus these two entries.
    device->ParseApplicationList("[com.a/.M][Closed][G][Not debuggable][I][Launcher][x86]"
                                 "[com.b/.M][Mips][G][Debuggable][Internet][Launcher][mips]");
    auto apps = device->GetApplications();
    ASSERT_EQ(apps->GetCount(), 3);
    Events appEvents;
    auto closed = apps->GetItem(1), mips = apps->GetItem(2);
    auto closedSub = closed->Subscribe(&appEvents), mipsSub = mips->Subscribe(&appEvents);
    EXPECT_FALSE(closed->IsAnalyzable());
    EXPECT_TRUE(apps->GetItem(0)->IsAnalyzable());  // System View
    closed->StartForAnalysis(nullptr);
    mips->StartForAnalysis("x");
    EXPECT_EQ(
        appEvents.log,
        (std::vector<std::string>{
            "app error: Application 'Closed' is non-analyzable. Check 'debuggable' and 'INTERNET' "
            "permissions in AndroidManifest.xml",
            "app error: arm64 is not supported. Try to recompile your application to armeabi."}));
    EXPECT_FALSE(conn->IsBusy());
}

// The first forward attempt is made to fail with a bind error.
TEST_F(ScriptedDeviceTest, ServerStartOperations)
{
    conn->SetUseSu("S1", false);
    int forwards = 0;
    adb.respond = [&](const std::vector<std::string>& args) -> test::ScriptedReply {
        if (args.size() > 3 && args[2] == "forward" && ++forwards == 1)
            return {"error: cannot bind socket\n", 1};
        return phone.Answer(args);
    };
    device->ForwardPort(27062, 37071, 27072);
    device->RestartNativeActivity("27072");
    device->WriteMonitorAddress("10.0.0.2:27072");
    Run();
    // After the failed bind, the address reported uses 27063, the port after the first one
    // requested.
    EXPECT_EQ(events.log, (std::vector<std::string>{"address localhost:27063", "native started"}));
    EXPECT_EQ(phone.shellCalls,
              (std::vector<std::string>{
                  "am force-stop com.brenmar.vexa.packageinfo",
                  "touch /data/local/tmp/vexa_monitor_address.txt",
                  "OUT_FILE=/data/local/tmp/vexa_monitor_address.txt "
                  "/data/data/com.brenmar.vexa.packageinfo/files/super_echo.sh echo 10.0.0.2:27072",
                  "am start -a android.intent.action.MAIN -n "
                  "com.brenmar.vexa.packageinfo/android.app.NativeActivity "
                  "--es tcp_port 27072"}));
}

TEST_F(ScriptedDeviceTest, OptionWritesBeforeInitialisation)
{
    // Before initialization a setter with notify false is silent, one with notify true reports the
    // connection failure, and the Write variant reports it to its completion.
    device->SetVsync(true, false);
    EXPECT_TRUE(events.log.empty());
    device->SetUsbCharging(true, true);
    EXPECT_EQ(events.log, (std::vector<std::string>{
                              "error: Connection failed. Contact the Vexa support team."}));
    OpResult result;
    device->WriteVsync(true, RecordInto(result));
    EXPECT_EQ(result, (OpResult{0, "Connection failed. Contact the Vexa support team."}));
    Run();
    EXPECT_EQ(adb.calls.size(), 1u);  // the version check only: nothing was written
}

// The name must be a whole word on a line after the header; the pid is taken from that line's
// second column, and a last line without a newline still counts.
TEST(DeviceParsers, FindPidInPs)
{
    const std::string ps = "USER PID PPID VSZ NAME\n"
                           "u0_a1 100 1 5 com.a:remote\n"
                           "u0_a2 200 1 5 com.a\n"
                           "u0_a3 300 1 5 com.a.other\n";
    struct Case {
        const char* name;
        std::string text, word, pid;
    };
    const Case cases[] = {
        {"whole word on a later line", ps, "com.a", "200"},
        {"only as part of longer words", "USER PID NAME\nu0 1 com.a:x\nu0 2 xcom.a\n", "com.a", ""},
        {"only on the first line", "USER PID com.a\nu0 1 other\n", "com.a", ""},
        {"at the very end", "H\nroot 7 init", "init", "7"},
        {"absent", ps, "com.b", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(Device::FindPidInPs(c.text, c.word), c.pid) << c.name;
}

// A block counts only when a core id line appears before the empty line that ends it, so ARM-style
// blocks without core id give 0.
TEST(DeviceParsers, CountCpus)
{
    struct Case {
        const char* name;
        std::string cpuinfo;
        int count;
    };
    const Case cases[] = {
        {"two blocks",
         "processor\t: 0\nmodel name\t: X\ncore id\t\t: 0\n\nprocessor\t: 1\ncore id\t\t: 1\n", 2},
        {"no core id (ARM style)", "processor : 0\nBogoMIPS : 38\n\nprocessor : 1\n", 0},
        {"empty line ends a block", "processor : 0\n\ncore id : 0\n", 0},
        {"empty", "", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(Device::CountCpus(c.cpuinfo), c.count) << c.name;
}

// Entries are seven bracketed fields; text between entries is ignored, an entry with fewer fields
// is dropped, and System View always comes first.
TEST(DeviceParsers, ApplicationList)
{
    auto conn = std::make_shared<Android::ADBConnection>("");
    auto device = Device::Create(conn, {"S", "device"}, 83, false, "", false);
    const std::string game = "[com.a/.Main][Game][Games][Debuggable][Internet][Launcher][x86]";
    const std::string service =
        "[com.a/.Svc$In][Svc][Tools][Debuggable][Internet][Service][arm64-v8a]";
    struct Case {
        const char* name;
        bool showAll;
        std::string text;
        std::vector<std::string> labels;
    };
    // Without showAll, service entries are skipped; with it, labels become label plus activity
    // name, and a dollar in the component is written as backslash-backslash-backslash-dollar.
    const Case cases[] = {
        {"launcher only", false, game + "junk" + service + "End of list.", {"System View", "Game"}},
        {"all activities",
         true,
         game + service,
         {"System View", "Game: Main", "Svc: Svc\\\\\\$In"}},
        {"incomplete entry dropped",
         false,
         game + "[com.b/.M][B][G][D][I][Launcher]",
         {"System View", "Game"}},
    };
    for (const Case& c : cases) {
        device->SetShowAllActivities(c.showAll);
        device->ParseApplicationList(c.text);
        std::vector<std::string> labels;
        for (const auto& r : device->GetApplicationRecords()) labels.push_back(r.label);
        EXPECT_EQ(labels, c.labels) << c.name;
    }
    const auto& records = device->GetApplicationRecords();  // the last case
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1].abi, Android::X86);
    EXPECT_EQ(records[1].category, "Games");  // rooted (as a new device counts) before Android 10
    EXPECT_EQ(records[1].analyzableState, Android::Analyzable);
    // The device's texts are shown: a long label or category is cut to a few KiB.
    const std::string longText(1 << 20, 'L');
    // The cut text keeps kMaxPeerTextBytes minus three bytes of the original and ends with a
    // three-byte marker, so it is exactly kMaxPeerTextBytes long.
    const std::string cut = std::string(kMaxPeerTextBytes - 3, 'L') + "\xE2\x80\xA6";
    device->SetShowAllActivities(false);
    device->ParseApplicationList("[com.l/.Main][" + longText + "][" + longText +
                                 "][Debuggable][Internet][Launcher][x86]");
    ASSERT_EQ(device->GetApplicationRecords().size(), 2u);
    EXPECT_EQ(device->GetApplicationRecords()[1].label, cut);
    EXPECT_EQ(device->GetApplicationRecords()[1].category, cut);
    device->SetShowAllActivities(true);
    // With showAll the label gains the activity suffix, yet it is still cut to the same text.
    device->ParseApplicationList("[com.l/.Main][" + longText + "][G][D][I][Launcher][x86]");
    EXPECT_EQ(device->GetApplicationRecords()[1].label, cut);
    // arm64-v8a maps to Arm64, and the Service field marks the entry as not a launcher.
    device->ParseApplicationList(service);
    EXPECT_EQ(device->GetApplicationRecords()[1].component, "com.a/.Svc\\\\\\$In");
    EXPECT_EQ(device->GetApplicationRecords()[1].abi, Android::Arm64);
    EXPECT_FALSE(device->GetApplicationRecords()[1].launcher);
}

// Writes v as four bytes, most significant first; U32(7) gives three zero bytes and then 7.
std::string U32(uint32_t v)
{
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
            static_cast<char>(v)};
}

// The layout built here is version, name count, each zero-terminated name followed by a 32-bit id,
// then icon count and, per icon, the id, a byte length and the image bytes.
TEST(DeviceParsers, IconFile)
{
    const std::string names =
        U32(2) + std::string("com.a/.Main\0", 12) + U32(7) + std::string("com.b/.M\0", 9) + U32(9);
    struct Case {
        const char* name;
        std::string bytes;
        bool ok;
        size_t images;
    };
    const Case cases[] = {
        {"two names, one icon", U32(1) + names + U32(1) + U32(7) + U32(3) + "PNG", true, 1},
        {"no icons", U32(1) + names + U32(0), true, 0},
        {"negative icon count means none", U32(1) + names + U32(0x80000000), true, 0},
        {"version 2", U32(2) + names + U32(0), false, 0},
        {"negative name count", U32(1) + U32(0x80000001), false, 0},
        {"name without zero", U32(1) + U32(1) + "com.a", false, 0},
        {"negative length", U32(1) + names + U32(1) + U32(7) + U32(0xFFFFFFFF), false, 0},
        {"image past the end", U32(1) + names + U32(1) + U32(7) + U32(10) + "PNG", false, 0},
        {"huge name count, little data", U32(1) + U32(0x7FFFFFFF) + std::string("a\0", 2) + U32(1),
         false, 0},
    };
    for (const Case& c : cases) {
        Android::IconFile file;
        EXPECT_EQ(
            file.Parse(reinterpret_cast<const unsigned char*>(c.bytes.data()), c.bytes.size()),
            c.ok)
            << c.name;
        if (c.ok) {
            EXPECT_EQ(file.images.size(), c.images) << c.name;
        }
    }
}

// The icon's id 7 matches the name com.a/.Main, so only record 1 (after System View) gets it;
// com.c has no name entry.
TEST(DeviceParsers, IconsAttachToNamedRecords)
{
    TempDir dir;
    auto conn = std::make_shared<Android::ADBConnection>("");
    auto device = Device::Create(conn, {"S", "device"}, 83, false, "", false);
    device->ParseApplicationList(
        "[com.a/.Main][A][G][D][I][Launcher][x86][com.c/.M][C][G][D][I][Launcher][x86]");
    const std::string names = U32(1) + std::string("com.a/.Main\0", 12) + U32(7);
    WriteFileBytes(dir.File("icons"), U32(1) + names + U32(1) + U32(7) + U32(3) + "PNG");
    ASSERT_TRUE(device->ReadAppIcons(dir.File("icons")));
    const auto& records = device->GetApplicationRecords();
    ASSERT_TRUE(records[1].icon);
    EXPECT_EQ(std::string(records[1].icon->begin(), records[1].icon->end()), "PNG");
    EXPECT_FALSE(records[2].icon);
    // Rereading a file that names the app but holds no image clears the icon it had.
    WriteFileBytes(dir.File("icons"), U32(1) + names + U32(0));
    ASSERT_TRUE(device->ReadAppIcons(dir.File("icons")));
    EXPECT_FALSE(device->GetApplicationRecords()[1].icon);  // named, but no image any more
    EXPECT_FALSE(device->ReadAppIcons(dir.File("missing")));
}

// A new device reports -1 for both step bounds and for any frequency, a frequency count of 0, and
// counts as rooted.
TEST(DeviceFrequencies, GettersOfANewDevice)
{
    auto conn = std::make_shared<Android::ADBConnection>("");
    auto device = Device::Create(conn, {"S", "device"}, 83, false, "", false);
    int min = 0, max = 0;
    device->GetFrequencyStep(min, max);
    EXPECT_EQ(min, -1);
    EXPECT_EQ(max, -1);
    EXPECT_EQ(device->GetFrequencyCount(), 0);
    EXPECT_EQ(device->GetFrequency(0), -1);
    EXPECT_TRUE(device->IsRooted());
}

}  // namespace
