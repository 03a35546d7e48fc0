/*
 * Drives the usage-statistics client end to end against faked system sources, a recording web
 * factory and a fixed clock, and checks the exact bodies it posts. The fixture swaps the global
 * system sources for a temporary root with its own release and CPU files. It also primes the
 * process-wide internal-network cache, and after waiting for background senders it restores the
 * previous sources. Tests Init a client, send hits and read them back through Posted, which waits
 * for senders before reading the record. Later groups cover the event-log switch, Close racing the
 * usage thread, identifier storage, senders outliving the client, generic events and feedback
 * split across hits.
 */
#include "services/UsageStatsGA.h"

#include "Utils/Environment.h"
#include "services/ClientIdentity.h"
#include "services/InternalNetwork.h"
#include "services/SystemDescription.h"
#include "tests/support/FakeNetworkHostInfo.h"
#include "tests/support/FixedUsageClock.h"
#include "tests/support/RecordingHttpRequest.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"
#include "tests/support/TemporaryHome.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

namespace {

using namespace std::chrono_literals;

// The identifier Init receives by default; every expected body below carries it as the cid pair.
constexpr char kClientId[] = "6a1f0c2e-1d2b-4c3d-9e4f-5a6b7c8d9e0f";
constexpr char kPublicSubnets[] = "198.51.100.*;203.0.113.*";
constexpr char kInternalSubnets[] = "10.20.*";
// Generous: only caps a hang.
constexpr auto kSendersLimit = 20s;

// Read by ScriptedDisplay, which may run on the usage thread, hence atomics; the fixture
// constructor resets both so one test's delay or missing display does not carry into the next.
std::atomic<int> g_displayDelayMs{0};
std::atomic<bool> g_hasDisplay{true};

// A 1920 by 1080 display at 24 bits, answered after g_displayDelayMs: the slow part of a
// set-up.
DisplayValues ScriptedDisplay()
{
    // The sleep holds the client's set-up open, so tests can call Close while it is still running.
    std::this_thread::sleep_for(std::chrono::milliseconds(g_displayDelayMs.load()));
    // An empty answer still yields sr=0x0 in the hit, as MissingValuesLeaveOutTheirPairs expects.
    if (!g_hasDisplay) return {};
    return {1920, 1080, 24};
}

// The hosts of the internal-network test: 10.20.30.40 is inside kInternalSubnets only. The
// answer is cached for the process; Init then reads the cache.
void PrimeInternalNetwork(const char* subnets)
{
    const test::FakeNetworkHostInfo hosts({"127.0.0.1", "10.20.30.40"});
    // Called by every fixture constructor with kPublicSubnets and again by OnTheInternalNetwork
    // with kInternalSubnets, so the cached answer matches the subnets the test then gives Init.
    IsInternalNetwork(subnets, nullptr, true, hosts);
}

size_t Occurrences(const std::string& text, const std::string& part)
{
    size_t count = 0;
    // The search restarts one character past each match, so overlapping matches count:
    // Occurrences("aaa", "aa") is 2.
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// One client's world: a system root with its files, the recording web, a fixed clock, the
// program folder and the language.
class UsageStatsTest : public testing::Test {
protected:
    // Keeps the global sources in place before the swap so the destructor can put them back.
    UsageStatsTest() : previousSources_(g_systemSources)
    {
        sources_.root = root_.Path();
        sources_.pciLibraryNames = {};
        sources_.readDisplay = &ScriptedDisplay;
        // Must happen before any Init: the client reads its system description through this
        // global.
        g_systemSources = &sources_;
        g_displayDelayMs = 0;
        g_hasDisplay = true;
        // The release name becomes cd6, URL-encoded with %20 for each space, in every expected
        // hit.
        WriteSystemFile("/etc/os-release", "PRETTY_NAME=\"Ubuntu 18.04.4 LTS\"\n");
        WriteSystemFile("/proc/cpuinfo", "flags\t\t: fpu vme lm pae\n");
        // The standalone value gives the suite name Standalone, sent as cd23.
        programFolder_.Write("app.config", "<InstallSuite><value>standalone</value>\n");
        // Overwrites any cache a previous test left with the internal subnets.
        PrimeInternalNetwork(kPublicSubnets);
    }
    ~UsageStatsTest() override
    {
        // Senders may still read the sources, so they must finish before the sources are restored;
        // false means one outlived kSendersLimit.
        EXPECT_TRUE(UsageStatsGA::WaitForSenders(kSendersLimit));
        g_systemSources = previousSources_;
    }

    void WriteSystemFile(const std::string& path, const std::string& contents)
    {
        // Creates the folders under the temporary root so that absolute-looking paths such as
        // /etc/os-release can be written there.
        std::filesystem::create_directories(
            std::filesystem::path(root_.Path() + path).parent_path());
        WriteFileBytes(root_.Path() + path, contents);
    }

    void Init(UsageStatsGA& client, std::string clientId = kClientId,
              const char* subnets = kPublicSubnets)
    {
        // Application index 0 and a folder with a trailing slash; clientId is a local copy because
        // Init may write an identifier back into the string it is given, as the random-byte tests
        // show.
        client.Init(programFolder_.Path() + "/", 0, subnets, clientId);
    }

    // The bodies posted so far, each checked for the collection address and the time-out.
    std::vector<std::string> Posted()
    {
        // Senders post in the background, so the record is complete only once they have all
        // finished.
        EXPECT_TRUE(UsageStatsGA::WaitForSenders(kSendersLimit));
        std::vector<std::string> bodies;
        // Every call recorded so far is returned, so each Posted call yields a growing list, which
        // StartAndEndHitsByteForByte relies on.
        for (const test::HttpCall& call : web_.Record().Calls()) {
            EXPECT_EQ(call.method, "POST");
            EXPECT_EQ(call.address, kUsageCollectionAddress);
            // Each post must carry a time-out of 5 seconds.
            EXPECT_EQ(call.seconds, 5u);
            bodies.push_back(call.body);
        }
        return bodies;
    }

    test::FixedUsageClock clock_;
    // LANG is fixed and the log switch unset for each test; each ScopedEnv puts the previous value
    // back when the fixture ends.
    ScopedEnv lang_{"LANG", "en_US.UTF-8"};
    ScopedEnv logSwitch_{"VEXA_GA_LOG_ENABLE", nullptr};
    // Installs the recording request factory for the fixture's lifetime; its Record holds each
    // call.
    test::ScopedHttpRequestFactory web_;
    TempDir root_;
    TempDir programFolder_;
    SystemSources sources_;

private:
    const SystemSources* previousSources_;
};

// Expected start body: cid from kClientId, cd1 the build text, sr from ScriptedDisplay's 1920 by
// 1080, cd6 from os-release, cd23 from app.config and z from the fixed clock.
const std::string kStartHit =
    "v=1&tid=UA-36291057-4&cid=6a1f0c2e-1d2b-4c3d-9e4f-5a6b7c8d9e0f&t=event&an=Orvella&av=20.1"
    "&ec=runtime&ea=start&sc=start&aip=1&sr=1920x1080&cd1=1582212073&cd5=linux"
    "&cd6=Ubuntu%2018.04.4%20LTS&cd23=Standalone&z=2020-02-20%2014:07:53";
// Differs from kStartHit only in the action finish_ok and the session control end.
const std::string kEndHit =
    "v=1&tid=UA-36291057-4&cid=6a1f0c2e-1d2b-4c3d-9e4f-5a6b7c8d9e0f&t=event&an=Orvella&av=20.1"
    "&ec=runtime&ea=finish_ok&sc=end&aip=1&sr=1920x1080&cd1=1582212073&cd5=linux"
    "&cd6=Ubuntu%2018.04.4%20LTS&cd23=Standalone&z=2020-02-20%2014:07:53";

TEST_F(UsageStatsTest, StartAndEndHitsByteForByte)
{
    UsageStatsGA client;
    Init(client);
    client.SendSessionStart();
    // The end hit is sent only on Close, so before it exactly one body is recorded.
    EXPECT_EQ(Posted(), std::vector<std::string>{kStartHit});
    client.Close();
    EXPECT_EQ(Posted(), (std::vector<std::string>{kStartHit, kEndHit}));
}

TEST_F(UsageStatsTest, OnTheInternalNetwork)
{
    // Re-primes the cache with the internal subnets, replacing the constructor's public answer,
    // before Init reads it.
    PrimeInternalNetwork(kInternalSubnets);
    UsageStatsGA client;
    Init(client, kClientId, kInternalSubnets);
    client.SendSessionStart();
    const std::vector<std::string> posted = Posted();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0], "v=1&tid=UA-63150478-26&cid=6a1f0c2e-1d2b-4c3d-9e4f-5a6b7c8d9e0f&t=event"
                         "&an=Orvella&av=20.1&ec=runtime&ea=start&sc=start&aip=1&sr=1920x1080"
                         "&cd1=1582212073&cd5=linux&cd6=Ubuntu%2018.04.4%20LTS&cd23=VEXATest"
                         "&z=2020-02-20%2014:07:53");
    // The identifier must appear once only, not copied into any other pair.
    EXPECT_EQ(Occurrences(posted[0], kClientId), 1u);
    // The internal network replaces the suite that app.config would give, as well as the tracking
    // id.
    EXPECT_EQ(client.GetSuiteName(), "VEXATest");
    EXPECT_EQ(client.GetTrackingId(), "UA-63150478-26");
}

TEST_F(UsageStatsTest, MissingValuesLeaveOutTheirPairs)
{
    // Each missing value drops its pair: os-release without PRETTY_NAME drops cd6 and no
    // app.config drops cd23, while a missing display still sends sr=0x0.
    g_hasDisplay = false;
    WriteSystemFile("/etc/os-release", "NAME=x\n");
    std::filesystem::remove(programFolder_.File("app.config"));
    UsageStatsGA client;
    Init(client);
    client.SendSessionStart();
    EXPECT_EQ(Posted(), std::vector<std::string>{
                            "v=1&tid=UA-36291057-4&cid=6a1f0c2e-1d2b-4c3d-9e4f-5a6b7c8d9e0f"
                            "&t=event&an=Orvella&av=20.1&ec=runtime&ea=start&sc=start&aip=1"
                            "&sr=0x0&cd1=1582212073&cd5=linux&z=2020-02-20%2014:07:53"});
}

TEST_F(UsageStatsTest, InstallSuite)
{
    struct Case {
        const char* name;
        const char* appConfig;  // null: no file
        bool bundle;
        const char* suite;
    } cases[] = {
        {"value on the line", "<key>InstallSuite</key><value>standalone</value>\n", false,
         "Standalone"},
        {"value on the next line", "<key>InstallSuite</key>\n<value>ulvo</value>\n", false, "Ulvo"},
        {"the line with the value is examined", "InstallSuite <value>x</value>\nstandalone\n",
         false, ""},
        {"the first line counts", "\nInstallSuite<value>standalone\nInstallSuite<value>ulvo\n",
         false, "Standalone"},
        {"ulvo before standalone", "InstallSuite <value>standalone ulvo</value>\n", false, "Ulvo"},
        {"case-sensitive", "InstallSuite <value>Standalone</value>\n", false, ""},
        {"no next line", "InstallSuite", false, ""},
        {"no InstallSuite", "<value>standalone</value>\n", false, ""},
        {"no file", nullptr, false, ""},
        {"bundle", "InstallSuite <value>standalone</value>\n", true, "Tessline"},
    };
    // Together the cases show that the first line holding InstallSuite is used. The value is read
    // from that line, or from the next line when that one has no <value>. On one line ulvo wins
    // over standalone, the match is case-sensitive, and bundle mode overrides the file.
    for (const Case& c : cases) {
        std::filesystem::remove(programFolder_.File("app.config"));
        // Removing first and writing only when appConfig is set lets the null case check a missing
        // file.
        if (c.appConfig) programFolder_.Write("app.config", c.appConfig);
        UsageStatsGA client;
        // Set before Init, because Init decides the suite name.
        client.SetBundle(c.bundle);
        Init(client);
        EXPECT_EQ(client.GetSuiteName(), c.suite) << c.name;
    }
}

TEST_F(UsageStatsTest, ApplicationNames)
{
    struct Case {
        int32_t index;
        const char* name;
    } cases[] = {{0, "Orvella"},    {1, "Kilnview"},   {3, "KilnviewDirectX"},
                 {5, "UnknownApp"}, {6, "UnknownApp"}, {-1, "UnknownApp"}};
    // Indices 0, 1 and 3 have names, while 5, 6 and -1 give UnknownApp; index 4 is checked in
    // Accessors.
    for (const Case& c : cases) {
        UsageStatsGA client;
        std::string clientId = kClientId;
        // No trailing slash on the folder here, unlike the fixture's Init.
        client.Init(programFolder_.Path(), c.index, kPublicSubnets, clientId);
        EXPECT_EQ(client.GetApplicationNameText(), c.name) << c.index;
        // Version and build texts do not depend on the application index.
        EXPECT_EQ(client.GetVersionText(), "20.1");
        EXPECT_EQ(client.GetBuildText(), "1582212073");
    }
}

TEST_F(UsageStatsTest, Accessors)
{
    UsageStatsGA client;
    std::string clientId = kClientId;
    client.Init(programFolder_.Path(), 4, kPublicSubnets, clientId);
    // Never initialised, to show the application index defaults to 0.
    const UsageStatsGA unset;
    using std::to_string;
    struct Case {
        const char* name;
        std::string value;
        std::string expected;
    } const cases[] = {
        {"application index", to_string(client.GetApplicationIndex()), "4"},
        {"application index before Init", to_string(unset.GetApplicationIndex()), "0"},
        {"application name", client.GetApplicationNameText(), "Spoolview"},
        {"version text", client.GetVersionText(), "20.1"},
        {"build text", client.GetBuildText(), "1582212073"},
        {"suite name", client.GetSuiteName(), "Standalone"},
        {"client identifier", client.GetClientId(), kClientId},
        {"feedback unit limit", to_string(UsageStatsGA::GetMaxFeedbackUnits()), "150"},
        {"constant 284", to_string(UsageStatsGA::GetConstant284()), "284"},
        {"constant 24576", to_string(UsageStatsGA::GetConstant24576()), "24576"},
        {"sum", to_string(UsageStatsGA::Sum(2, 3)), "5"},
        {"sum of negatives", to_string(UsageStatsGA::Sum(-7, -5)), "-12"},
        {"sum beyond 32 bits", to_string(UsageStatsGA::Sum(INT32_MAX, 1)), "2147483648"},
        {"sum below 32 bits", to_string(UsageStatsGA::Sum(INT32_MIN, INT32_MIN)), "-4294967296"},
    };
    // Every value is turned into text first so one table can hold accessors of different types;
    // the Sum cases show the result is wider than 32 bits, e.g. INT32_MIN plus INT32_MIN gives
    // -4294967296 instead of wrapping to 0.
    for (const Case& c : cases) EXPECT_EQ(c.value, c.expected) << c.name;
}

// ---- Event log

class UsageStatsLogTest : public UsageStatsTest {
protected:
    // A log file of this test's own.
    UsageStatsLogTest()
        : frame_("VEXA_FRAME_NAME", testing::UnitTest::GetInstance()->current_test_info()->name()),
          path_(OS_UTILS::GetDataDir() + "GA_event" + OS_UTILS::GetEnv("VEXA_FRAME_NAME") + ".log")
    {
        // Removes a log left by an earlier run so the test reads only what it writes itself.
        std::filesystem::remove(path_);
    }

    // Declared before path_ on purpose: members are initialised in declaration order, so the frame
    // name is already set when path_ reads it back from the environment.
    ScopedEnv frame_;
    std::string path_;
};

// One start hit as logged: a leading date line, then each pair on its own line in plain text, with
// cd6 not encoded and no z pair; the blank lines are part of the expected format.
const std::string kStartLogBlock = "2020-02-20 14:07:53\n"
                                   "&tid=UA-36291057-4\n"
                                   "\n"
                                   "&cid=6a1f0c2e-1d2b-4c3d-9e4f-5a6b7c8d9e0f\n"
                                   "&t=event\n"
                                   "&an=Orvella\n"
                                   "&av=20.1\n"
                                   "&ec=runtime\n"
                                   "&ea=start\n"
                                   "&sc=start\n"
                                   "&aip=1\n"
                                   "\n"
                                   "&sr=1920x1080\n"
                                   "\n"
                                   "&cd1=1582212073\n"
                                   "&cd5=linux\n"
                                   "&cd6=Ubuntu 18.04.4 LTS\n"
                                   "\n"
                                   "\n"
                                   "&cd23=Standalone\n";

TEST_F(UsageStatsLogTest, EveryHitAndSendStatusIsLoggedWhenTheSwitchIsOne)
{
    ScopedEnv on("VEXA_GA_LOG_ENABLE", "1");
    // A non-zero post status shows up in the log as the return code after each block.
    web_.Record().SetPostStatus(3);
    UsageStatsGA client;
    Init(client);
    client.SendSessionStart();
    ASSERT_EQ(Posted().size(), 1u);
    EXPECT_EQ(ReadFileBytes(path_),
              kStartLogBlock + "cURL return code: 3\n=========================\n");
    client.SendSessionStart();
    ASSERT_EQ(Posted().size(), 2u);
    // A second hit appends its own block, so the file grows rather than being rewritten.
    EXPECT_EQ(ReadFileBytes(path_),
              kStartLogBlock + "cURL return code: 3\n=========================\n" + kStartLogBlock +
                  "cURL return code: 3\n=========================\n");
}

TEST_F(UsageStatsLogTest, NothingIsLoggedForAnyOtherValue)
{
    // Only the exact text 1 turns logging on: true, 0, empty and 1 with a trailing space all leave
    // no file.
    for (const char* value : {"true", "0", "", "1 "}) {
        ScopedEnv other("VEXA_GA_LOG_ENABLE", value);
        UsageStatsGA client;
        Init(client);
        client.SendSessionStart();
    }
    // Hits are still sent for each value; only the log depends on the switch.
    EXPECT_EQ(Posted().size(), 4u);
    EXPECT_FALSE(std::filesystem::exists(path_));
}

// ---- Close and the usage-statistics thread

TEST_F(UsageStatsTest, CloseWaitsUntilTheSetUpAndTheStartHitAreDone)
{
    // Slows the set-up by 300 ms so Close is called while the usage thread is still working.
    g_displayDelayMs = 300;
    ScopedEnv home("HOME", root_.Path().c_str());
    std::filesystem::create_directories(root_.Path() + "/.config/Brenmar");
    // Stores the identifier where the usage thread reads it under HOME, so both hits carry
    // kClientId.
    WriteFileBytes(ClientIdentityPath(), std::string("[General]\nClientID = ") + kClientId + "\n");
    UsageStatsGA client;
    std::thread usage(UsageStatsThreadMain, std::ref(client), std::string(kPublicSubnets));
    // Close must wait for the set-up and the start hit and then send the end hit, giving exactly
    // one of each.
    client.Close();
    usage.join();
    const std::vector<std::string> posted = Posted();
    ASSERT_EQ(posted.size(), 2u);
    // The program folder is the test's own, which has no "app.config".
    for (const std::string& hit : posted)
        EXPECT_EQ(Occurrences(hit, "&cid=" + std::string(kClientId)), 1u) << hit;
    // Joining both bodies counts each kind once without assuming which sender finished first.
    EXPECT_EQ(Occurrences(posted[0] + posted[1], "&ea=start&sc=start"), 1u);
    EXPECT_EQ(Occurrences(posted[0] + posted[1], "&ea=finish_ok&sc=end"), 1u);
}

// With no Init and no usage thread the set-up never completes, so Close only waits and sends
// nothing.
TEST_F(UsageStatsTest, CloseSendsNothingWhenTheSetUpNeverCompletes)
{
    using Clock = std::chrono::steady_clock;
    struct Case {
        const char* name;
        Clock::duration deadline;  // from the call; zero: none
        Clock::duration least;     // the wait
    };
    const Case cases[] = {
        {"its own wait", Clock::duration::zero(), UsageStatsGA::kStartWait},
        // The shutdown's deadline comes first.
        {"the deadline", 300ms, 300ms},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UsageStatsGA client;
        const auto start = Clock::now();
        // A zero deadline selects Close without one, which waits kStartWait; the 300 ms deadline
        // must end the wait sooner.
        if (c.deadline == Clock::duration::zero()) {
            client.Close();
        } else {
            client.Close(start + c.deadline);
        }
        const auto waited = Clock::now() - start;
        EXPECT_GE(waited, c.least);
        // Only a wait shorter than kStartWait can show that the deadline, not the client's own
        // wait, ended the call.
        if (c.least < UsageStatsGA::kStartWait) {
            EXPECT_LT(waited, UsageStatsGA::kStartWait);
        }
    }
    EXPECT_TRUE(Posted().empty());
}

TEST_F(UsageStatsTest, CloseGivesUpAfterItsWaitWhileTheSetUpIsStillRunning)
{
    // The delay is kStartWait's count plus 1500, taken as milliseconds by ScriptedDisplay, so
    // Close gives up before the display answers.
    g_displayDelayMs = static_cast<int>(UsageStatsGA::kStartWait.count()) + 1500;
    ScopedEnv home("HOME", root_.Path().c_str());
    UsageStatsGA client;
    std::thread usage(UsageStatsThreadMain, std::ref(client), std::string(kPublicSubnets));
    client.Close();
    // Close has returned with nothing sent; the start hit arrives only once the thread gets past
    // the slow display.
    EXPECT_TRUE(Posted().empty());
    usage.join();
    const std::vector<std::string> posted = Posted();
    // Only the start hit: Close had already given up, so no end hit follows.
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_NE(posted[0].find("&ea=start&sc=start"), std::string::npos);
}

TEST_F(UsageStatsTest, TheUsageThreadKeepsTheIdentifierFromRunToRun)
{
    ScopedEnv home("HOME", root_.Path().c_str());
    std::filesystem::create_directories(root_.Path() + "/.config/Brenmar");
    // An identity file with another entry and blank lines but no ClientID; the first run must add
    // one and the second reuse it.
    WriteFileBytes(ClientIdentityPath(), "\n[General]\nOther = 1\n\n");
    // Each run posts a start hit from the thread and an end hit from Close, four in all.
    for (int run = 0; run < 2; ++run) {
        UsageStatsGA client;
        std::thread usage(UsageStatsThreadMain, std::ref(client), std::string(kPublicSubnets));
        usage.join();
        client.Close();
    }
    const std::string identifier = ReadClientId();
    ASSERT_EQ(identifier.size(), 36u);
    // The rewritten file drops the leading and doubled blank lines and appends the identifier
    // after the existing entries.
    EXPECT_EQ(ReadFileBytes(ClientIdentityPath()),
              "[General]\nOther = 1\nClientID = " + identifier + "\n");
    const std::vector<std::string> posted = Posted();
    ASSERT_EQ(posted.size(), 4u);
    for (const std::string& hit : posted)
        EXPECT_EQ(Occurrences(hit, "&cid=" + identifier + "&"), 1u) << hit;
}

TEST_F(UsageStatsTest, WithoutTheIdentityFolderTheIdentifierLivesForThisRunOnly)
{
    ScopedEnv home("HOME", root_.Path().c_str());  // no ".config/Brenmar" in it
    UsageStatsGA client;
    std::thread usage(UsageStatsThreadMain, std::ref(client), std::string(kPublicSubnets));
    usage.join();
    client.Close();
    // The folder is not created, so the identifier is not stored.
    EXPECT_FALSE(std::filesystem::exists(root_.Path() + "/.config"));
    const std::vector<std::string> posted = Posted();
    ASSERT_EQ(posted.size(), 2u);
    // The identifier made for this run stays on the client and is used in both hits.
    const std::string id = client.GetClientId();
    EXPECT_EQ(id.size(), 36u);
    for (const std::string& hit : posted) EXPECT_EQ(Occurrences(hit, "&cid=" + id + "&"), 1u);
}

// Fails every call with ENOSYS, so no identifier can be made.
ssize_t NoRandomBytes(void*, size_t, unsigned)
{
    errno = ENOSYS;
    return -1;
}

TEST_F(UsageStatsTest, WithoutRandomBytesNothingIsSent)
{
    const auto previous = g_randomBytes;
    // Swapped globally and restored before Posted; an empty identifier must stop the start hit,
    // the event and the end hit alike.
    g_randomBytes = &NoRandomBytes;
    UsageStatsGA client;
    std::string clientId;
    client.Init(programFolder_.Path(), 0, kPublicSubnets, clientId);
    EXPECT_EQ(clientId, "");
    client.SendSessionStart();
    UsageStatsGA::Event event(UsageStatsGA::kConnectEvent);
    client.LogEvent(event);
    client.Close();
    g_randomBytes = previous;
    EXPECT_TRUE(Posted().empty());
}

// GetClientId makes an identifier on its first call and returns the same one afterwards, and Init
// hands it back through the empty string; on a fresh client Init makes one itself.
TEST_F(UsageStatsTest, TheStoredIdentifierIsKeptAndAMissingOneMade)
{
    UsageStatsGA client;
    const std::string made = client.GetClientId();
    EXPECT_EQ(made.size(), 36u);
    EXPECT_EQ(client.GetClientId(), made);
    std::string clientId;
    client.Init(programFolder_.Path(), 0, kPublicSubnets, clientId);
    EXPECT_EQ(clientId, made);

    UsageStatsGA fresh;
    std::string none;
    fresh.Init(programFolder_.Path(), 0, kPublicSubnets, none);
    EXPECT_EQ(none.size(), 36u);
    EXPECT_EQ(fresh.GetClientId(), none);
}

// ---- Senders

// Requests whose Post waits until the test opens the gate. The state outlives every test:
// senders may still be leaving it.
struct Gate {
    std::mutex lock;
    std::condition_variable changed;
    // open releases every blocked Post; waiting counts the Posts currently blocked, which
    // WaitForWaiting watches.
    bool open = false;
    int waiting = 0;
};

Gate& TheGate()
{
    // Allocated once and never freed, so a sender still blocked after its test never touches a
    // destroyed mutex.
    static Gate* const gate = new Gate;
    return *gate;
}

class GatedHttpRequest final : public IHttpRequest {
public:
    void AddRequest(const std::string&) override {}
    void Post(const std::string&, const std::string&, unsigned) override
    {
        Gate& gate = TheGate();
        std::unique_lock<std::mutex> lock(gate.lock);
        // Counts itself and notifies before blocking, so WaitForWaiting wakes as each sender
        // arrives.
        ++gate.waiting;
        gate.changed.notify_all();
        gate.changed.wait(lock, [&] { return gate.open; });
        --gate.waiting;
    }
    void ProcessQueue() override {}
    bool IsBusy() const override { return false; }
    void SetCompletionCallback(const CompletionCallback&) override {}
    // Reports success, so a released sender ends as if its post had worked.
    int32_t GetLastStatus() const override { return kHttpSuccess; }

    static std::unique_ptr<IHttpRequest> Make() { return std::make_unique<GatedHttpRequest>(); }
};

class GatedWeb {
public:
    // Swaps in the gated factory and keeps the previous one to restore.
    GatedWeb() : previous_(g_httpRequestFactory.exchange(&GatedHttpRequest::Make))
    {
        // Closes the gate, which a previous test may have left open, so every post blocks until
        // the test opens it.
        SetOpen(false);
    }
    ~GatedWeb()
    {
        // Opens the gate first; otherwise blocked senders never finish and the wait times out.
        SetOpen(true);
        EXPECT_TRUE(UsageStatsGA::WaitForSenders(kSendersLimit));
        g_httpRequestFactory = previous_;
    }
    void SetOpen(bool open)
    {
        std::lock_guard<std::mutex> lock(TheGate().lock);
        TheGate().open = open;
        TheGate().changed.notify_all();
    }
    bool WaitForWaiting(int count)
    {
        std::unique_lock<std::mutex> lock(TheGate().lock);
        // False if the count is not reached within kSendersLimit.
        return TheGate().changed.wait_for(lock, kSendersLimit,
                                          [&] { return TheGate().waiting == count; });
    }

private:
    HttpRequestFactory previous_;
};

// The program decides how long to wait for its senders at its end: the client itself waits for
// none, as they hold only their own copies.
TEST_F(UsageStatsTest, SendersOutliveTheClientAndAreWaitedForOnlyUntilTheDeadline)
{
    // The start and end hits both block in Post; destroying the client must still return quickly,
    // and WaitForSenders must fail until the gate opens.
    GatedWeb web;
    auto client = std::make_unique<UsageStatsGA>();
    Init(*client);
    client->SendSessionStart();
    client->Close();
    // Both senders must be blocked before the client is destroyed, or the timing check proves
    // nothing.
    ASSERT_TRUE(web.WaitForWaiting(2));

    const auto start = std::chrono::steady_clock::now();
    client.reset();
    // Half the post time-out is the bound for having waited for none.
    EXPECT_LT(std::chrono::steady_clock::now() - start,
              std::chrono::seconds(UsageStatsGA::kPostTimeoutSeconds) / 2)
        << "the client waited for its senders";
    // With both senders still blocked, a short wait must fail.
    EXPECT_FALSE(UsageStatsGA::WaitForSenders(50ms));
    web.SetOpen(true);
    EXPECT_TRUE(UsageStatsGA::WaitForSenders(kSendersLimit));
}

// ---- Generic events

TEST_F(UsageStatsTest, LogEventCompletesTheCallersEvent)
{
    // The table shows types 19, 20 and 22 get control start, 21 gets end, 23 and 24 get their own
    // actions with start, and 0, 18 and 25 get no control pair.
    struct Case {
        int32_t type;
        const char* action;
        const char* control;  // null: none
    } cases[] = {
        {23, "open_stream", "start"}, {24, "connect", "start"}, {19, "open", "start"},
        {20, "open", "start"},        {22, "open", "start"},    {21, "open", "end"},
        {0, "open", nullptr},         {18, "open", nullptr},    {25, "open", nullptr},
    };
    UsageStatsGA client;
    Init(client);
    for (const Case& c : cases) {
        UsageStatsGA::Event event(static_cast<UsageStatsGA::EventType>(c.type));
        event.SetParameter(UsageStatsGA::kEventLabel, "label");
        // The client overwrites the caller's application name but keeps the label and dimension
        // 33, and writes its own values back into the caller's event.
        event.SetParameter(UsageStatsGA::kApplicationName, "replaced");
        event.SetDimension(UsageStatsGA::DimensionType(33), "kept");
        client.LogEvent(event);
        std::string expected =
            "v=1&tid=UA-36291057-4&cid=6a1f0c2e-1d2b-4c3d-9e4f-5a6b7c8d9e0f&t=event&an=Orvella"
            "&av=20.1&ec=runtime&ea=" +
            std::string(c.action) + "&el=label" +
            (c.control ? std::string("&sc=") + c.control : std::string()) +
            "&aip=1&sr=1920x1080&cd1=1582212073&cd5=linux&cd6=Ubuntu%2018.04.4%20LTS"
            "&cd23=Standalone&cd33=kept&z=2020-02-20%2014:07:53";
        EXPECT_EQ(Posted().back(), expected) << c.type;
        EXPECT_EQ(event.parameters.at(UsageStatsGA::kApplicationName), "Orvella");
        // Set in the caller's event even though the expected body carries no cpp value.
        EXPECT_EQ(event.dimensions.at(UsageStatsGA::kCodeKindDimension), "cpp");
    }
}

TEST_F(UsageStatsTest, TheTestDataSourceNamesTheEventCategory)
{
    UsageStatsGA client;
    Init(client);
    EXPECT_EQ(client.GetDataSource(), "runtime");
    // Switching to test data changes the category pair from runtime to test in later hits.
    client.SetTestDataSource(true);
    EXPECT_EQ(client.GetDataSource(), "test");
    client.SendSessionStart();
    EXPECT_NE(Posted().at(0).find("&ec=test&"), std::string::npos);
}

// ---- Feedback

class RecordingReporter : public UsageStatsGA::IErrorReporter {
public:
    // Statuses may arrive from sender threads, hence the lock.
    void ReportStatus(int32_t status) override
    {
        std::lock_guard<std::mutex> lock(lock_);
        statuses_.push_back(status);
    }
    std::vector<int32_t> Statuses() const
    {
        std::lock_guard<std::mutex> lock(lock_);
        return statuses_;
    }

private:
    mutable std::mutex lock_;
    std::vector<int32_t> statuses_;
};

// The value of the pair key in the hit, or "<none>".
std::string PairValue(const std::string& hit, const std::string& key)
{
    // Matching &key= keeps cd1 from matching inside cd10, since the = must follow the key.
    const size_t start = hit.find("&" + key + "=");
    if (start == std::string::npos) return "<none>";
    // Skips the & and = around the key: &cd2= found at 40 puts the value at 40 + 3 + 2 = 45.
    const size_t value = start + key.size() + 2;
    // When no & follows, find returns npos and substr takes the rest of the hit.
    return hit.substr(value, hit.find('&', value) - value);
}

// One feedback hit has its own tracking id without changing the client's, and its pairs differ
// from a session hit. cd1 is the summary, cd2 is End: with the second list joined, and cd4 starts
// the third list. %20 fills each empty slot, and cd19 and cd20 carry the release and build.
TEST_F(UsageStatsTest, AFeedbackThatFitsOneHitIsLabelledEnd)
{
    UsageStatsGA client;
    Init(client);
    auto reporter = std::make_shared<RecordingReporter>();
    // The & inside the summary must become %26 so it does not split the pair.
    client.LogFeedback({"Summary & more"}, {"b1", "b2"}, {"c1 ", "c2"}, reporter);
    const std::vector<std::string> posted = Posted();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0],
              "v=1&tid=UA-40615273-52&cid=6a1f0c2e-1d2b-4c3d-9e4f-5a6b7c8d9e0f&t=event"
              "&an=Orvella&av=20.1&ec=runtime&ea=start&sc=start&aip=1&sr=1920x1080"
              "&cd1=Summary%20%26%20more&cd2=End:b1b2&cd3=%20&cd4=c1%20c2&cd5=%20&cd6=%20&cd7=%20"
              "&cd8=%20&cd9=%20&cd10=%20&cd11=%20&cd12=%20&cd13=%20&cd14=%20&cd15=%20&cd16=%20"
              "&cd17=%20&cd18=%20&cd19=Ubuntu%2018.04.4%20LTS&cd20=1582212073"
              "&z=2020-02-20%2014:07:53");
    // A single status 0 is reported once every hit of the feedback is done.
    EXPECT_EQ(reporter->Statuses(), std::vector<int32_t>{0});
    EXPECT_EQ(client.GetTrackingId(), "UA-36291057-4");
}

TEST_F(UsageStatsTest, ALongFeedbackIsANumberedSeries)
{
    UsageStatsGA client;
    Init(client);
    std::vector<std::string> c;
    std::string all;
    // 40 items of 100 characters, 4000 in all, are too long for one hit; each ends in a digit and
    // | so a lost or reordered item changes the joined text.
    for (int i = 0; i < 40; ++i) {
        c.push_back(std::string(98, static_cast<char>('a' + i % 26)) + std::to_string(i % 10) +
                    "|");
        all += c.back();
    }
    auto reporter = std::make_shared<RecordingReporter>();
    client.LogFeedback({"A"}, {"B"}, c, reporter);
    const std::vector<std::string> posted = Posted();
    ASSERT_EQ(posted.size(), 3u);
    std::string sent;
    // Parts before the last are numbered 001, 002 and the last is End, each followed by the second
    // list.
    const char* labels[] = {"001:B", "002:B", "End:B"};
    for (size_t i = 0; i < posted.size(); ++i) {
        EXPECT_EQ(PairValue(posted[i], "cd2"), labels[i]);
        EXPECT_EQ(PairValue(posted[i], "cd1"), "A");
        EXPECT_LT(posted[i].size(), UsageStatsGA::kMaxHitLength);
        // Slots cd4 to cd18 carry the third list's text with %20 marking an empty slot; joining
        // them across hits must give back the whole input.
        for (int d = 4; d <= 18; ++d) {
            const std::string value = PairValue(posted[i], "cd" + std::to_string(d));
            if (value != "%20") sent += value;
        }
    }
    EXPECT_EQ(sent, all);
    EXPECT_EQ(reporter->Statuses(), std::vector<int32_t>{0});
}

TEST_F(UsageStatsTest, AFailedHitEndsTheFeedbackWithItsStatus)
{
    // A failing post stops the series after the first hit and reports that post's status.
    web_.Record().SetPostStatus(2);
    UsageStatsGA client;
    Init(client);
    auto reporter = std::make_shared<RecordingReporter>();
    client.LogFeedback({"A"}, {"B"}, std::vector<std::string>(40, std::string(100, 'c')), reporter);
    EXPECT_EQ(Posted().size(), 1u);
    EXPECT_EQ(reporter->Statuses(), std::vector<int32_t>{2});
}

TEST_F(UsageStatsTest, AFeedbackThatCannotBeSplitIsRefused)
{
    UsageStatsGA client;
    Init(client);
    // An item longer than one hit can hold is refused whole, wherever it sits, and status 5 is
    // reported before anything is sent.
    struct Case {
        const char* name;
        std::vector<std::string> c;
    } cases[] = {
        {"first element too long", {std::string(2100, 'x')}},
        {"later element too long", {"fits", std::string(1000, 'y'), std::string(2100, 'x')}},
    };
    for (const Case& c : cases) {
        auto reporter = std::make_shared<RecordingReporter>();
        client.LogFeedback({"A"}, {"B"}, c.c, reporter);
        EXPECT_EQ(reporter->Statuses(), std::vector<int32_t>{5}) << c.name;  // at once
    }
    // A null reporter is accepted, and still nothing is sent.
    client.LogFeedback({"A"}, {"B"}, {std::string(2100, 'x')}, nullptr);
    EXPECT_TRUE(Posted().empty());
}

// An empty list in any of the three positions sends nothing and reports no status.
TEST_F(UsageStatsTest, AFeedbackWithAnEmptyListDoesNothing)
{
    UsageStatsGA client;
    Init(client);
    auto reporter = std::make_shared<RecordingReporter>();
    client.LogFeedback({}, {"B"}, {"C"}, reporter);
    client.LogFeedback({"A"}, {}, {"C"}, reporter);
    client.LogFeedback({"A"}, {"B"}, {}, reporter);
    EXPECT_TRUE(Posted().empty());
    EXPECT_TRUE(reporter->Statuses().empty());
}

}  // namespace
