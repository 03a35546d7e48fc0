// Devices and applications driven through the scripted fake adb, as real child processes.
#include "android/AdmTexts.h"
#include "android/Device.h"
#include "android/IApplication.h"
#include "tests/support/FakeAdbEnvironment.h"

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstring>
#include <gtest/gtest.h>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

using Android::ADBConnection;
using Android::Device;
using test::FakeAdbEnvironment;

// Records every listener call as text, so a test can compare the exact order of events with a
// literal list; an option event carries the enum's numeric value.
struct DeviceEvents : Android::IDeviceListener {
    void OnInitialized(std::shared_ptr<Android::IDevice>) override
    {
        events.push_back("initialized");
    }
    void OnError(std::shared_ptr<Android::IDevice>, const std::string& text) override
    {
        events.push_back("error: " + text);
    }
    void OnOptionValue(std::shared_ptr<Android::IDevice>, Android::DeviceOptions option,
                       int value) override
    {
        events.push_back("option " + std::to_string(option) + "=" + std::to_string(value));
    }
    void OnOptionsApplied(std::shared_ptr<Android::IDevice>) override
    {
        events.push_back("applied");
    }
    std::vector<std::string> events;
};

// Records application callbacks in order of arrival, for the same whole-list comparisons.
struct AppEvents : Android::IApplicationListener {
    void OnStarted(std::shared_ptr<Android::IApplication>) override { events.push_back("started"); }
    void OnStopped(std::shared_ptr<Android::IApplication>) override { events.push_back("stopped"); }
    void OnError(std::shared_ptr<Android::IApplication>, const std::string& text) override
    {
        events.push_back("error: " + text);
    }
    std::vector<std::string> events;
};

// The device commands of the log, shortened: the shell text, or the adb words after the serial
// ("pull ..."); the host folder of a pull reads "<tmp>". ASCII logs without escapes.
std::vector<std::string> Commands(const std::vector<std::string>& log)
{
    // Log lines are quoted argument arrays. Only lines starting with `["-s", "` are device
    // commands; the version and device-list queries lack it and are skipped.
    const std::string serialPrefix = "[\"-s\", \"";
    const std::string shellWord = "\"shell\", \"";
    std::vector<std::string> commands;
    for (const std::string& line : log) {
        if (line.compare(0, serialPrefix.size(), serialPrefix) != 0) continue;  // version, devices
        // Jumps over the serial, its closing quote and ", " to the next word. `rest` then drops
        // the closing bracket.
        size_t afterSerial = line.find("\", ", serialPrefix.size()) + 3;
        std::string rest = line.substr(afterSerial, line.size() - 1 - afterSerial);
        std::string text;
        // A shell command keeps its single argument without the surrounding quotes. Example:
        // `["-s", "e", "shell", "id"]` gives "id".
        if (rest.compare(0, shellWord.size(), shellWord) == 0) {
            text = rest.substr(shellWord.size(), rest.size() - shellWord.size() - 1);
        } else {
            // Other commands lose their quotes and commas, leaving the words separated by spaces.
            // Example: `"pull", "/a", "/tmp/x/f"` gives "pull /a /tmp/x/f".
            for (char c : rest)
                if (c != '"' && c != ',') text += c;
        }
        if (text.compare(0, 5, "pull ") == 0) {  // the host file is in a private temporary folder
            // `name` is the last slash and `folder` the space before it. In "pull /a /tmp/x/f",
            // "/tmp/x" becomes "<tmp>", giving "pull /a <tmp>/f".
            size_t name = text.rfind('/'), folder = text.rfind(' ', name);
            text.replace(folder + 1, name - folder - 1, "<tmp>");
        }
        commands.push_back(text);
    }
    return commands;
}

struct FakeAdbDevice : ::testing::Test {
    void Start(const std::string& scenario, const std::string& packageFolder = "/nonexistent/")
    {
        // Teardown runs from the last-built object to the first: subscription, device, connection,
        // then the environment.
        sub.reset();
        device.reset();
        conn.reset();
        adb.reset();  // before the next one sets the fake's environment
        adb = std::make_unique<FakeAdbEnvironment>(scenario);
        conn = std::make_shared<ADBConnection>(FakeAdbEnvironment::AdbPath().c_str());
        // A fresh device for the serial "emulator-5554" on the new connection, subscribed below so
        // `events` sees everything from its first command on.
        device = Device::Create(conn, {"emulator-5554", "device"}, 83, false, packageFolder, false);
        sub = device->Subscribe(&events);
    }
    // Pumps the connection until at least `count` events have arrived and its queue is idle.
    // Commands queued after the last event are therefore in the log too. On a timeout, the events
    // so far are printed.
    void RunUntilEvents(size_t count)
    {
        ASSERT_TRUE(FakeAdbEnvironment::PumpUntil(
            [&](double s) { conn->Update(s); },
            [&] { return events.events.size() >= count && !conn->IsBusy(); }))
            << ::testing::PrintToString(events.events);
    }
    std::unique_ptr<FakeAdbEnvironment> adb;
    std::shared_ptr<ADBConnection> conn;
    std::shared_ptr<Device> device;
    DeviceEvents events;
    std::unique_ptr<Android::Subscription> sub;
};

// The companion's file folder. Every option write runs its echo script from there, with `OUT_FILE`
// naming the target.
const std::string kCompanion = "/data/data/com.brenmar.vexa.packageinfo/files/";
const std::string kEcho = kCompanion + "super_echo.sh echo ";
// The launch that makes the companion write the application list, with all three install flags
// false.
const std::string kListActivity =
    "am start -a android.intent.action.MAIN -n "
    "com.brenmar.vexa.packageinfo/com.brenmar.vexa.packageinfo.PackageInfo"
    " --ei bvexa_major_version 20 --ei bvexa_minor_version 1 --ei bvexa_build_number 1582212073"
    " --ez vexa_install_capture false --ez vexa_install_multiframe false --ez vexa_install_tracing "
    "false";

// Six commands begin every initialisation here; `middle` holds what varies with the scenario.
std::vector<std::string> Probe(std::vector<std::string> middle)
{
    std::vector<std::string> commands = {"cat /proc/cpuinfo",
                                         "am get-current-user",
                                         "dumpsys power",
                                         "getprop ro.hardware",
                                         "echo 0 > /proc/sys/dev/i915/perf_stream_paranoid",
                                         "id"};
    commands.insert(commands.end(), middle.begin(), middle.end());
    return commands;
}

// Reads the companion version, restarts it, rebuilds the application list and copies it out to
// pull it. The host folder of the pull is shown as "<tmp>".
std::vector<std::string> Listing()
{
    return {"cat " + kCompanion + "version.txt",
            "am force-stop com.brenmar.vexa.packageinfo",
            "rm -f " + kCompanion + "applist.txt",
            kListActivity,
            "rm /data/local/tmp/applist.txt",
            "cp " + kCompanion + "applist.txt /data/local/tmp/applist.txt",
            "pull /data/local/tmp/applist.txt <tmp>/applist.txt"};
}

std::vector<std::string> Concat(std::initializer_list<std::vector<std::string>> parts)
{
    std::vector<std::string> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Three writes per CPU, min first and last, in CPU order. Four CPUs give twelve commands.
std::vector<std::string> FrequencyWrites(int cpus, const std::string& min, const std::string& max)
{
    std::vector<std::string> writes;
    for (int cpu = 0; cpu < cpus; ++cpu) {
        std::string folder = "/sys/devices/system/cpu/cpu" + std::to_string(cpu) + "/cpufreq/";
        writes.push_back("OUT_FILE=" + folder + "scaling_min_freq " + kEcho + min);
        writes.push_back("OUT_FILE=" + folder + "scaling_max_freq " + kEcho + max);
        writes.push_back("OUT_FILE=" + folder + "scaling_min_freq " + kEcho + min);
    }
    return writes;
}

const std::string kVsyncOn = "OUT_FILE=/sys/module/gfx/parameters/vblank_sync " + kEcho + "1";
const std::string kUsbOn =
    "OUT_FILE=/sys/class/power_supply/msic_charger/device/charge_enable " + kEcho + "4";

// The empty scenario gives four CPUs and three frequencies. The writes set the lowest and highest,
// 300000 and 900000, so the step range is the whole table, 0 to 2.
TEST_F(FakeAdbDevice, RootedInitialisationRelaxesSelinuxListsAppsAndWritesVsyncUsbAndFrequencies)
{
    Start("{}");
    device->Initialize(false);
    RunUntilEvents(1);
    EXPECT_EQ(events.events, (std::vector<std::string>{"initialized"}));
    const auto expected = Concat({
        Probe({"getenforce", "setenforce 0",
               "cat /sys/devices/system/cpu/cpu0/cpufreq/scaling_available_frequencies",
               "getprop ro.build.version.release"}),
        Listing(),
        {"cat /proc/cpuinfo", kVsyncOn, kUsbOn},
        FrequencyWrites(4, "300000", "900000"),
    });
    EXPECT_EQ(Commands(adb->Log()), expected);
    EXPECT_TRUE(device->IsRooted());
    EXPECT_TRUE(device->IsSelinuxEnforcing());
    EXPECT_EQ(device->GetFrequencyCount(), 3);
    EXPECT_EQ(device->GetCpuCount(), 4);
    EXPECT_EQ(device->GetRunAsState(), Android::RunAsUsable);
    EXPECT_TRUE(device->GetVsync());
    EXPECT_TRUE(device->IsUsbChargingAvailable());
    int min = -1, max = -1;
    device->GetFrequencyStep(min, max);
    EXPECT_EQ(min, 0);
    EXPECT_EQ(max, 2);
    const auto& records = device->GetApplicationRecords();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].label, "System View");
    EXPECT_EQ(records[0].analyzableState, Android::SystemViewEntry);
    EXPECT_EQ(records[1].component, "com.example.game/com.example.game.MainActivity");
    EXPECT_EQ(records[1].label, "Example Game");
    EXPECT_EQ(records[1].category, "Games");  // rooted before Android 10: the list's own group
    EXPECT_EQ(records[1].abi, Android::X86);
    EXPECT_TRUE(records[1].launcher);
}

TEST_F(FakeAdbDevice, UnrootedInitialisationProbesSuAndRunAs)
{
    // Compared with the rooted run, the unrooted probe adds the debuggable property and both su
    // forms. With release "10" it also reads the usap property, which the runs here without a
    // release never ask for.
    Start(R"({"devices": [{"profile": "unrooted", "release": "10"}]})");
    device->Initialize(false);
    RunUntilEvents(1);
    EXPECT_EQ(events.events, (std::vector<std::string>{"initialized"}));
    const auto expected = Concat({
        Probe({"getprop ro.debuggable", "su -c echo ABC", "su -c 'echo ABC'", "getenforce",
               "cat /sys/devices/system/cpu/cpu0/cpufreq/scaling_available_frequencies",
               "getprop ro.build.version.release",
               "getprop persist.device_config.runtime_native.usap_pool_enabled"}),
        Listing(),
        {"run-as com.example.game cat /proc/cpuinfo"},
    });
    EXPECT_EQ(Commands(adb->Log()), expected);
    EXPECT_FALSE(device->IsRooted());
    // Both su probes fail, so the connection does not use su for this serial.
    EXPECT_FALSE(conn->GetUseSu("emulator-5554"));
    EXPECT_EQ(device->GetRunAsState(), Android::RunAsUsable);
    const auto& records = device->GetApplicationRecords();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].label, "System View");
    EXPECT_EQ(records[1].category, "Analyzable applications");
    EXPECT_EQ(records[1].analyzableState, Android::Analyzable);
    // Without root no option is written, so none becomes available.
    EXPECT_FALSE(device->IsVsyncAvailable());
}

TEST_F(FakeAdbDevice, InitialisationFailuresGiveCatalogueTexts)
{
    struct Case {
        const char* name;
        std::string scenario;
        std::string text;
    };
    const Case cases[] = {
        {"user id not 0", R"({"devices": [{"current_user": "10"}]})",
         "Failed to connect to the Android* device: user ID is not 0. Change it with 'adb shell am "
         "switch-user 0'."},
        {"locked screen", R"({"devices": [{"screen_locked": true}]})",
         "Target device is locked. Unlock the target device and try again."},
        {"usap pool on",
         R"({"devices": [{"release": "10", "props": {"persist.device_config.runtime_native.usap_pool_enabled": "true"}}]})",
         "Failed to connect to the Android* device: USAP mode is not supported. Disable the mode "
         "and try again."},
        {"arm without apk", R"({"devices": [{"arm": true}]})",
         "Failed to connect to the Android* device: Vexa does not support ARM* devices."},
    };
    // Each case builds a new environment with cleared events; a failure must produce exactly one
    // error event and no "initialized".
    for (const Case& c : cases) {
        events.events.clear();
        Start(c.scenario);
        device->Initialize(false);
        RunUntilEvents(1);
        EXPECT_EQ(events.events, (std::vector<std::string>{"error: " + c.text})) << c.name;
    }
}

TEST_F(FakeAdbDevice, UnsetUsapPropertyDoesNotFailTheConnection)
{
    // With release "11" and the usap property unset, the property check passes and the connection
    // succeeds.
    Start(R"({"devices": [{"release": "11"}]})");
    device->Initialize(false);
    RunUntilEvents(1);
    EXPECT_EQ(events.events, (std::vector<std::string>{"initialized"}));
}

TEST_F(FakeAdbDevice, CompanionOfAnotherVersionIsReinstalled)
{
    TempDir packages;
    WriteFileBytes(packages.File("brenmar-vexa.apk"), "apk");
    Start(R"({"devices": [{"companion_version": "19.0.1"}]})", packages.Path() + "/");
    device->Initialize(false);
    RunUntilEvents(1);
    EXPECT_EQ(events.events, (std::vector<std::string>{"initialized"}));
    std::vector<std::string> commands = Commands(adb->Log());
    // A different companion version puts uninstall and an install of the package file right after
    // the force-stop, then listing continues with the rm.
    auto at =
        std::find(commands.begin(), commands.end(), "am force-stop com.brenmar.vexa.packageinfo");
    ASSERT_NE(at, commands.end());
    ASSERT_GE(commands.end() - at, 4);
    EXPECT_EQ(at[1], "uninstall com.brenmar.vexa.packageinfo");
    EXPECT_EQ(at[2], "install " + packages.Path() + "/brenmar-vexa.apk");
    EXPECT_EQ(at[3], "rm -f " + kCompanion + "applist.txt");
}

}  // namespace

namespace {

// Answers a JDWP release on 127.0.0.1:6000 the way a waiting application does. A connection
// that is no debugger's is noted and the next one served; the story tells a failure.
class JdwpPeer {
public:
    // Binds loopback port 6000 with SO_REUSEADDR and a backlog of 4. The serving thread starts
    // only if bind and listen both succeed; on failure `fd_` stays open until the destructor.
    bool Listen()
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int one = 1;
        ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(6000);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(fd_, 4) != 0)
            return false;
        thread_ = std::thread([this] { Serve(); });
        return true;
    }
    // `stopping_` ends the loop within one 100 ms poll. The join comes before the close, so the
    // thread never polls a closed descriptor.
    ~JdwpPeer()
    {
        stopping_ = true;
        if (thread_.joinable()) thread_.join();
        if (fd_ >= 0) ::close(fd_);
    }
    std::string Story() const
    {
        std::lock_guard<std::mutex> lock(storyLock_);
        return story_;
    }
    // Written by the serving thread and read by the test after the application event.
    std::atomic<bool> released{false};

private:
    // Ends on a release, on `stopping_` or after 120 s. The 100 ms poll keeps the stop flag
    // checked, and connections are served one at a time, each closed after its attempt.
    void Serve()
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (!released && !stopping_ && std::chrono::steady_clock::now() < deadline) {
            pollfd wait{fd_, POLLIN, 0};
            const int ready = ::poll(&wait, 1, 100);
            if (ready <= 0) continue;
            const int peer = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (peer < 0) {
                Note("accept: " + std::string(std::strerror(errno)));
                continue;
            }
            released = Release(peer);
            ::close(peer);
        }
    }
    // Expects the 14-byte handshake and echoes it back, then reads a 15-byte packet and answers
    // with a fixed 11-byte reply. Any shortfall is noted and returns false, so `Serve` waits for
    // the next connection.
    bool Release(int peer)
    {
        char buffer[64];
        const ssize_t handshake = ReceiveAll(peer, buffer, 14);
        if (handshake != 14 || std::memcmp(buffer, "JDWP-Handshake", 14) != 0) {
            Note("a connection without the handshake (" + std::to_string(handshake) + " bytes)");
            return false;
        }
        ::send(peer, "JDWP-Handshake", 14, MSG_NOSIGNAL);
        const ssize_t packet = ReceiveAll(peer, buffer, 15);
        if (packet != 15) {
            Note("no release packet (" + std::to_string(packet) + " bytes)");
            return false;
        }
        const unsigned char reply[11] = {0, 0, 0, 11, 0, 0, 0, 1, 0x80, 0, 0};
        ::send(peer, reply, sizeof reply, MSG_NOSIGNAL);
        return true;
    }
    // What arrives within ten seconds, up to size bytes.
    static ssize_t ReceiveAll(int fd, char* buffer, size_t size)
    {
        // A ten-second receive timeout bounds each `recv`. Partial reads are joined and EINTR is
        // retried; a timeout, error or closed peer ends the loop with the count so far, which the
        // caller compares.
        const timeval bound{10, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);
        size_t got = 0;
        while (got < size) {
            const ssize_t n = ::recv(fd, buffer + got, size - got, 0);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            got += size_t(n);
        }
        return ssize_t(got);
    }
    void Note(const std::string& line)
    {
        std::lock_guard<std::mutex> lock(storyLock_);
        story_ += line + "\n";
    }

    int fd_ = -1;
    std::atomic<bool> stopping_{false};
    // Mutable so the const `Story` can lock it; `story_` is written by the serving thread and read
    // by the test.
    mutable std::mutex storyLock_;
    std::string story_;
    std::thread thread_;
};

struct FakeAdbApplication : FakeAdbDevice {
    // Initialises, expects the system view entry plus the game, and notes the log size so later
    // checks see only what follows. Item 1 is the game.
    std::shared_ptr<Android::IApplication> Game()
    {
        device->Initialize(false);
        RunUntilEvents(1);
        EXPECT_EQ(events.events, (std::vector<std::string>{"initialized"}));
        auto apps = device->GetApplications();
        EXPECT_EQ(apps->GetCount(), 2);
        firstCommand = Commands(adb->Log()).size();
        auto game = apps->GetItem(1);
        appSub = game->Subscribe(&appEvents);
        return game;
    }
    // Returns once any application event has arrived and the queue is idle, so trailing commands
    // are logged.
    void RunUntilAppEvent()
    {
        ASSERT_TRUE(FakeAdbEnvironment::PumpUntil(
            [&](double s) { conn->Update(s); },
            [&] { return !appEvents.events.empty() && !conn->IsBusy(); }));
    }
    std::vector<std::string> CommandsSinceGame()
    {
        auto all = Commands(adb->Log());
        return std::vector<std::string>(all.begin() + static_cast<long>(firstCommand), all.end());
    }
    size_t firstCommand = 0;
    AppEvents appEvents;
    std::unique_ptr<Android::Subscription> appSub;
};

const std::string kGame = "com.example.game/com.example.game.MainActivity";
const std::string kStartGame = "am start -a android.intent.action.MAIN -n " + kGame;

TEST_F(FakeAdbApplication, StartForAnalysisOnARootedDevice)
{
    Start("{}");
    auto game = Game();
    // The arguments are appended to the game's start command, as the expected " --es level 3"
    // shows.
    game->StartForAnalysis("--es level 3");
    RunUntilAppEvent();
    EXPECT_EQ(appEvents.events, (std::vector<std::string>{"started"}));
    // Starting for analysis first repeats the initialisation sequence; only after it come the
    // game's own commands: force-stop, log cleanup, process list, injector and start.
    const auto expected = Concat({
        Probe({"getenforce",  // permissive since the first initialisation

               "cat /sys/devices/system/cpu/cpu0/cpufreq/scaling_available_frequencies",
               "getprop ro.build.version.release"}),
        Listing(),
        {"cat /proc/cpuinfo", kVsyncOn, kUsbOn},
        FrequencyWrites(4, "300000", "900000"),
        {"am force-stop com.example.game", "rm -f " + kCompanion + "*.log", "ps -A",
         // force-stopped, so "ps" shows no process to kill after the injection
         kCompanion + "x86/injector_pie", kStartGame + " --es level 3",
         "ls " + kCompanion + "connection_*.log"},
    });
    EXPECT_EQ(CommandsSinceGame(), expected);
}

TEST_F(FakeAdbApplication, StartForAnalysisWithoutRootWaitsForTheDebugger)
{
    // The peer must be listening before the game is started under the debugger. If the port is
    // taken, the test is skipped rather than failed.
    JdwpPeer peer;
    if (!peer.Listen()) GTEST_SKIP() << "127.0.0.1:6000 is taken";
    Start(R"({"devices": [{"profile": "unrooted"}]})");
    auto game = Game();
    // Null arguments leave the start command ending at the component.
    game->StartForAnalysis(nullptr);
    RunUntilAppEvent();
    EXPECT_EQ(appEvents.events, (std::vector<std::string>{"started"})) << peer.Story();
    EXPECT_TRUE(peer.released);
    // Without root the game starts with -D. The injector runs through run-as with the pid that ps
    // reports, 4321. Port 6000 is forwarded to that pid's JDWP, where the peer releases the game.
    const auto expected = Concat({
        Probe({"getprop ro.debuggable", "su -c echo ABC", "su -c 'echo ABC'", "getenforce",
               "cat /sys/devices/system/cpu/cpu0/cpufreq/scaling_available_frequencies",
               "getprop ro.build.version.release"}),
        Listing(),
        {"run-as com.example.game cat /proc/cpuinfo", "am force-stop com.example.game",
         "am start -D -a android.intent.action.MAIN -n " + kGame, "rm -f " + kCompanion + "*.log",
         "ps -A", "run-as com.example.game " + kCompanion + "x86/injector_pie 4321",
         "forward tcp:6000 jdwp:4321", "ls " + kCompanion + "connection_*.log"},
    });
    EXPECT_EQ(CommandsSinceGame(), expected);
}

TEST_F(FakeAdbApplication, LaunchAndStop)
{
    Start("{}");
    auto game = Game();
    // Launch issues only the start command, and Stop only a force-stop, each announced by one
    // application event.
    game->Launch();
    RunUntilAppEvent();
    game->Stop();
    ASSERT_TRUE(FakeAdbEnvironment::PumpUntil(
        [&](double s) { conn->Update(s); },
        [&] { return appEvents.events.size() == 2 && !conn->IsBusy(); }));
    EXPECT_EQ(appEvents.events, (std::vector<std::string>{"started", "stopped"}));
    EXPECT_EQ(CommandsSinceGame(),
              (std::vector<std::string>{kStartGame, "am force-stop com.example.game"}));
}

}  // namespace

namespace {

struct FakeAdbOptions : FakeAdbDevice {
    // `ASSERT_EQ` here ends only this helper, not the test. `first` is set so `NewCommands`
    // returns only commands issued after initialisation.
    void Initialized(const std::string& scenario)
    {
        Start(scenario);
        device->Initialize(false);
        RunUntilEvents(1);
        ASSERT_EQ(events.events, (std::vector<std::string>{"initialized"}));
        events.events.clear();
        first = Commands(adb->Log()).size();
    }
    std::vector<std::string> NewCommands()
    {
        auto all = Commands(adb->Log());
        return std::vector<std::string>(all.begin() + static_cast<long>(first), all.end());
    }
    size_t first = 0;
};

TEST_F(FakeAdbOptions, FrequencyReadFindsTheNearestStep)
{
    // The scenario answers the two cpu0 reads with 450 for min and 2000 for max. 2000 lies above
    // the top step, 900, and gives the error instead of a second option event.
    Initialized(R"({"devices": [{"frequencies": [300, 600, 900], "shell": [
        {"match": "cat /sys/devices/system/cpu/cpu0/cpufreq/scaling_min_freq", "output": "450\n"},
        {"match": "cat /sys/devices/system/cpu/cpu0/cpufreq/scaling_max_freq", "output": "2000\n"}]}]})");
    device->ReadFrequencyStep();
    RunUntilEvents(2);
    EXPECT_EQ(events.events,
              (std::vector<std::string>{
                  "option 3=1",  // 450 is as far from 300 as from 600: the later
                  "error: Received incorrect frequency value. Contact the Vexa support team."}));
}

TEST_F(FakeAdbOptions, FrequencyStepWritesAndRefusals)
{
    Initialized(R"({"devices": [{"frequencies": [300, 600, 900], "cpus": 2}]})");
    // A min step above the max step is refused at once: the error event exists without any
    // pumping.
    device->SetFrequencyStep(2, 1, true);
    EXPECT_EQ(
        events.events,
        (std::vector<std::string>{
            "error: Cannot set frequency step range. Min Frequency Step should be less than Max "
            "Frequency Step. Contact the Vexa support team."}));
    // Equal steps are accepted. Step 1 is 600, written as both min and max on each of the two
    // CPUs, with one event for each option.
    device->SetFrequencyStep(1, 1, true);
    RunUntilEvents(3);
    EXPECT_EQ(events.events[1], "option 3=1");
    EXPECT_EQ(events.events[2], "option 4=1");
    EXPECT_EQ(NewCommands(), FrequencyWrites(2, "600", "600"));
}

TEST_F(FakeAdbOptions, ApplyOptionsWritesTheDefaultsInOrder)
{
    Initialized(R"({"devices": [{"frequencies": [300, 600, 900], "cpus": 1}]})");
    // Turning vsync off yields one option event. ApplyOptions then writes vsync back on, USB
    // charging and the full frequency range, and re-enables SELinux last.
    device->SetVsyncControlEnabled(true);
    device->SetVsync(false, true);
    RunUntilEvents(1);
    EXPECT_EQ(events.events, (std::vector<std::string>{"option 1=0"}));
    EXPECT_FALSE(device->GetVsync());
    first = Commands(adb->Log()).size();
    device->ApplyOptions();
    RunUntilEvents(2);
    EXPECT_EQ(events.events.back(), "applied");
    EXPECT_TRUE(device->GetVsync());
    EXPECT_EQ(NewCommands(),
              Concat({{kVsyncOn, kUsbOn}, FrequencyWrites(1, "300", "900"), {"setenforce 1"}}));
}

TEST_F(FakeAdbOptions, ApplyOptionsWithNothingAvailableAnnouncesAtOnce)
{
    Start(R"({"devices": [{"profile": "unrooted"}]})");
    // Without initialisation nothing is available to write, so "applied" arrives inside the call,
    // with no pumping.
    device->ApplyOptions();
    EXPECT_EQ(events.events, (std::vector<std::string>{"applied"}));
}

}  // namespace
