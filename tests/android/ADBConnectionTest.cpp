/*
 * Tests the ADBConnection command queue against a scripted stream that records each argument
 * vector and returns canned replies. The tests cover ordering, cancellation, time limits, the root
 * hold, how commands are built and quoted, and the static verdict parsers. The fixture answers
 * "version" with a valid banner so that construction finds adb, and Connect drains that check and
 * clears the recorded calls. As a result, each test sees only the calls it makes itself. Replies
 * placed in adb.next are used before the respond function, as the version cases show.
 */
#include "android/ADBConnection.h"

#include "ServerAPI/MessageHeader.h"
#include "android/AdmTexts.h"
#include "tests/support/OpResult.h"
#include "tests/support/ScriptedStream.h"

#include <gtest/gtest.h>

namespace {

using Android::ADBConnection;
using Android::OpStatus;
using test::OpResult;
using test::RecordInto;
using test::ScriptedReply;
using Args = std::vector<std::string>;

// The version check accepts this 1.0.41 banner and rejects a banner whose major version is 2.
constexpr const char* kBanner = "Android Debug Bridge version 1.0.41\nVersion 34.0.4\n";

// Keeps each logged line together with its level, so a test can compare the whole sequence in
// order.
struct Logger : IMessageLogger {
    void Log(const std::wstring& text, int level) override { lines.emplace_back(text, level); }
    std::vector<std::pair<std::wstring, int>> lines;
};

struct AdbQueue : ::testing::Test {
    void SetUp() override
    {
        // Any call other than version goes to the test's script. With no script, the empty reply
        // comes back as success with empty text.
        adb.respond = [this](const Args& args) {
            if (args == Args{"version"}) return ScriptedReply{kBanner};
            return script ? script(args) : ScriptedReply{};
        };
    }
    // The default path contains a space, which makes the logging test show that the path is
    // double-quoted in logged command lines.
    ADBConnection& Connect(const char* path = "/opt/sdk tools/adb")
    {
        conn = std::make_unique<ADBConnection>(path);
        Run();
        // Clears the constructor's version call so that call indexes in each test start at that
        // test's first command.
        adb.calls.clear();
        return *conn;
    }
    void Run(double frame = 0.016)
    {
        // Runs at most 1000 frames of 16 ms each, so a queue that never empties ends the loop
        // instead of hanging the test.
        for (int i = 0; i < 1000 && conn->IsBusy(); ++i) conn->Update(frame);
    }
    Android::Completion Append(std::string& log, std::string name)
    {
        // The completion adds the name followed by "+ " on success or "- " on failure. It holds
        // log by reference, so log must outlive every queued completion.
        return [&log, name](OpStatus s, std::string) { log += name + (s ? "+ " : "- "); };
    }

    test::ScriptedAdb adb;
    std::function<ScriptedReply(const Args&)> script;
    std::unique_ptr<ADBConnection> conn;
};

TEST_F(AdbQueue, VersionCheckDecidesWhetherAdbIsFound)
{
    struct Case {
        const char* name;
        ScriptedReply reply;
        bool found;
    };
    const Case cases[] = {
        {"1.0.41", {kBanner, 0}, true},
        {"other major version", {"Android Debug Bridge version 2.0.0\n", 0}, false},
        {"empty output", {"", 0}, false},
        {"banner but failed", {kBanner, 1}, false},
        {"not runnable", {"", 127}, false},
    };
    for (const Case& c : cases) {
        // This reply replaces the fixture's banner for the single version call made by this
        // connection.
        adb.next = {c.reply};
        adb.calls.clear();
        ADBConnection connection("/opt/sdk tools/adb");
        EXPECT_TRUE(connection.IsBusy()) << c.name;
        // Five short pumps are enough for the one version command to start and finish, because the
        // next line expects the queue to be idle.
        for (int i = 0; i < 5; ++i) connection.Update(0.01);
        EXPECT_FALSE(connection.IsBusy()) << c.name;
        EXPECT_EQ(connection.IsAdbFound(), c.found) << c.name;
        // Every case ends after a single call, so a failed check is not retried.
        ASSERT_EQ(adb.calls.size(), 1u) << c.name;
        EXPECT_EQ(adb.calls[0], (Args{"/opt/sdk tools/adb", "version"})) << c.name;
    }
}

TEST_F(AdbQueue, WithoutAdbEveryRecordFailsOnePerPump)
{
    for (const char* path : {"", "/x/adb"}) {
        // An empty path needs no reply, because no process is started. A path that fails with exit
        // status 127 yields the same invalid-connection verdict.
        if (*path) adb.next = {{"sh: not found", 127}};
        conn = std::make_unique<ADBConnection>(path);
        OpResult a, b;
        conn->Shell(nullptr, "S", "id", RecordInto(a));
        conn->Shell(nullptr, "S", "id", RecordInto(b));
        Run();
        const OpResult expected{0,
                                "Invalid adb connection. Verify that the adb tool is up-to-date."};
        EXPECT_EQ(a, expected) << path;
        EXPECT_EQ(b, expected) << path;
    }
}

// Records finish in the order they were queued, whoever owns them. Record 4 is queued from record
// 1's completion, after 2 and 3 are already waiting, so the log reads "1+ 2+ 3+ 4+ ".
TEST_F(AdbQueue, RecordsCompleteInQueueOrderIncludingThoseQueuedFromCompletions)
{
    Connect();
    std::string log;
    int a, b;
    conn->Enqueue(&a, {"1"}, "", [&](OpStatus s, std::string t) {
        Append(log, "1")(s, t);
        conn->Enqueue(&b, {"4"}, "", Append(log, "4"));
    });
    conn->Enqueue(&b, {"2"}, "", Append(log, "2"));
    conn->Enqueue(&a, {"3"}, "", Append(log, "3"));
    Run();
    EXPECT_EQ(log, "1+ 2+ 3+ 4+ ");
}

TEST_F(AdbQueue, ExitStatusGivesTheVerdictExceptDuringTheRootHold)
{
    Connect();
    script = [](const Args& args) {
        // A nonzero exit fails the record. The CRLF is turned into "\n", as the expected text
        // "went wrong\n" shows.
        if (args.back() == "fail") return ScriptedReply{"went wrong\r\n", 1};
        return ScriptedReply{};
    };
    OpResult empty, failed, heldFail;
    conn->Enqueue(nullptr, {"ok"}, "", RecordInto(empty));
    conn->Enqueue(nullptr, {"fail"}, "", RecordInto(failed));
    Run();
    EXPECT_EQ(empty, (OpResult{1, ""}));
    EXPECT_EQ(failed, (OpResult{0, "went wrong\n"}));

    // Root starts a hold, and during that hold a failing exit is still reported as success with
    // its output.
    EXPECT_TRUE(conn->Root(nullptr, "S"));
    conn->Enqueue(nullptr, {"fail"}, "", RecordInto(heldFail));
    Run();
    EXPECT_EQ(heldFail, (OpResult{1, "went wrong\n"}));
}

// Command lines are logged at level 0, successful output at level 1, and failures at level 3. The
// adb path is double-quoted, and an argument containing a blank is single-quoted.
TEST_F(AdbQueue, LogsCommandLinesAndOutputsAtTheirLevels)
{
    Logger logger;
    Connect();
    conn->SetMessageLogger(&logger);
    script = [](const Args& args) {
        if (args.back() == "silent") return ScriptedReply{"", 2};
        // An exit status of -1 here stands for a child ended by a signal, and it is logged as such
        // instead of with a number.
        if (args.back() == "killed") return ScriptedReply{"", -1};
        return args.back() == "bad" ? ScriptedReply{"no", 1} : ScriptedReply{"yes", 0};
    };
    conn->Enqueue(nullptr, {"-s", "S", "good"}, "", nullptr);
    conn->Enqueue(nullptr, {"a b", "bad"}, "", nullptr);
    conn->Enqueue(nullptr, {"silent"}, "", nullptr);
    conn->Enqueue(nullptr, {"killed"}, "", nullptr);
    Run();
    // A failure without output is reported with its command, never as an empty error.
    const std::vector<std::pair<std::wstring, int>> expected = {
        {L"\"/opt/sdk tools/adb\" -s S good", 0},
        {L"yes", 1},
        {L"\"/opt/sdk tools/adb\" 'a b' bad", 0},
        {L"no", 3},
        {L"\"/opt/sdk tools/adb\" silent", 0},
        {L"\"/opt/sdk tools/adb\" silent: exit status 2", 3},
        {L"\"/opt/sdk tools/adb\" killed", 0},
        {L"\"/opt/sdk tools/adb\" killed: ended by a signal", 3}};
    EXPECT_EQ(logger.lines, expected);
}

TEST_F(AdbQueue, ALongOutputIsLoggedCut)
{
    Logger logger;
    Connect();
    conn->SetMessageLogger(&logger);
    // The output is 1 MiB. The logged line keeps kMaxPeerTextBytes - 3 characters and then an
    // ellipsis, which is 3 bytes in UTF-8, so the whole line fits in kMaxPeerTextBytes bytes.
    script = [](const Args&) { return ScriptedReply{std::string(1 << 20, 'o'), 1}; };
    conn->Enqueue(nullptr, {"bad"}, "", nullptr);
    Run();
    ASSERT_EQ(logger.lines.size(), 2u);
    EXPECT_EQ(logger.lines[1].first, std::wstring(kMaxPeerTextBytes - 3, L'o') + L"\u2026");
    EXPECT_EQ(logger.lines[1].second, 3);
}

TEST_F(AdbQueue, CancellingARunningOwnerStartsTheNextOwnersRecord)
{
    Connect();
    int a, b;
    std::string log;
    // The first reply never ends, so the "hang" child is still running when its owner is
    // cancelled.
    adb.next = {{"", 0, true}};
    conn->Enqueue(&a, {"hang"}, "", Append(log, "a1"));
    conn->Enqueue(&a, {"a2"}, "", Append(log, "a2"));
    conn->Enqueue(&b, {"b"}, "", Append(log, "b"));
    conn->Update(0.1);
    conn->Update(0.1);
    // Cancelling owner a drops both its running record and its queued record, without calling
    // either completion. The log then holds only "b+ ", and b's call is the second one made.
    conn->CancelCommands(&a);
    Run();
    EXPECT_EQ(log, "b+ ");
    ASSERT_EQ(adb.calls.size(), 2u);
    EXPECT_EQ(adb.Args(1), "b");
}

TEST_F(AdbQueue, CancellingFromInsideTheOwnersCompletion)
{
    Connect();
    int a, b;
    std::string log;
    conn->Enqueue(&a, {"a1"}, "", [&](OpStatus s, std::string t) {
        // Cancelling from inside its own completion drops a2 but lets a1's completion finish. The
        // record that is running at that moment counts as busy until the pump has finished with
        // it.
        conn->CancelCommands(&a);
        Append(log, "a1")(s, t);
        EXPECT_EQ(conn->IsBusy(), true);  // b's record and the running one remain
    });
    conn->Enqueue(&a, {"a2"}, "", Append(log, "a2"));
    conn->Enqueue(&b, {"b"}, "", Append(log, "b"));
    Run();
    EXPECT_EQ(log, "a1+ b+ ");
    EXPECT_EQ(adb.calls.size(), 2u);
}

TEST_F(AdbQueue, AChildThatNeverEndsIsKilledAtTheTimeLimit)
{
    Connect();
    // The child prints "partial" and never ends. That output is discarded, and the record instead
    // reports the timeout text.
    adb.next = {{"partial", 0, true}};
    OpResult hung, after;
    conn->Enqueue(nullptr, {"hang"}, "", RecordInto(hung));
    conn->Enqueue(nullptr, {"next"}, "", RecordInto(after));
    conn->Update(0);  // starts it
    // A total of 179.9 is still under the limit, so no kill happens and the record has no verdict
    // yet.
    conn->Update(179.9);
    EXPECT_EQ(hung.status, -1);
    EXPECT_EQ(adb.kills, 0);
    // Reaching 180.0 kills the child exactly once. The same pump then starts the next record,
    // which is why two calls have been made.
    conn->Update(0.1);
    EXPECT_EQ(adb.kills, 1);
    EXPECT_EQ(
        hung,
        (OpResult{0, "Connection commands reached a timeout. Try to reboot the Android* device."}));
    EXPECT_EQ(adb.calls.size(), 2u);  // the next record started in the same pump
    Run();
    EXPECT_EQ(after, (OpResult{1, ""}));
}

TEST_F(AdbQueue, StartFailuresFailTheRecordAndTheQueueGoesOn)
{
    Connect();
    // The two kinds of start failure map to the overlapped_pipe_fail text and the pipe_event_fail
    // text respectively. Each failure ends only its own record.
    adb.next = {{"", 0, false, Android::IAsyncStream::kPipeFailed},
                {"", 0, false, Android::IAsyncStream::kForkFailed}};
    OpResult pipe, fork, ok;
    conn->Enqueue(nullptr, {"x"}, "", RecordInto(pipe));
    conn->Enqueue(nullptr, {"y"}, "", RecordInto(fork));
    conn->Enqueue(nullptr, {"z"}, "", RecordInto(ok));
    Run();
    EXPECT_EQ(pipe, (OpResult{0, Android::Utf8Text(g_strOrv.adm.overlapped_pipe_fail)}));
    EXPECT_EQ(fork, (OpResult{0, Android::Utf8Text(g_strOrv.adm.pipe_event_fail)}));
    EXPECT_EQ(ok, (OpResult{1, ""}));
}

TEST_F(AdbQueue, RootHold)
{
    Connect();
    EXPECT_TRUE(conn->Root(nullptr, "X"));
    // While X's hold is active, Y's Root only waits and starts no process, so "-s X root" is the
    // single call.
    EXPECT_TRUE(conn->Root(nullptr, "Y"));  // during X's hold: only wait
    Run();
    ASSERT_EQ(adb.calls.size(), 1u);
    EXPECT_EQ(adb.Args(0), "-s X root");
    // The hold outlasts 8.0 and ends by 12.0. The later check, 9.99 then 0.01, shows that it ends
    // at a total of exactly 10.0.
    EXPECT_TRUE(conn->UpdateHold(4.0));
    EXPECT_TRUE(conn->UpdateHold(4.0));
    EXPECT_FALSE(conn->UpdateHold(4.0));
    // Root is refused for a serial that has already been rooted.
    EXPECT_FALSE(conn->Root(nullptr, "X"));  // at most once per serial
    EXPECT_TRUE(conn->Root(nullptr, "Y"));
    // EndHold forgets Y's root request, so Y can be rooted again, and a new hold of 10.0 begins.
    conn->EndHold();  // Y found its shell rooted: forget its request
    EXPECT_FALSE(conn->UpdateHold(1.0));
    EXPECT_TRUE(conn->Root(nullptr, "Y"));
    EXPECT_TRUE(conn->UpdateHold(9.99));
    EXPECT_FALSE(conn->UpdateHold(0.01));
}

// The su flag and the quoting flag are stored per serial. Quoting only wraps the command in single
// quotes after "su -c", and with su off the command is sent unchanged.
TEST_F(AdbQueue, ShellCommandFormsPerDevice)
{
    Connect();
    struct Case {
        bool useSu, quoting;
        const char* text;
    };
    const Case cases[] = {
        {true, true, "su -c 'cat /proc/cpuinfo'"},
        {false, true, "cat /proc/cpuinfo"},
        {true, false, "su -c cat /proc/cpuinfo"},
        {false, false, "cat /proc/cpuinfo"},
    };
    for (const Case& c : cases) {
        conn->SetUseSu("A", c.useSu);
        conn->SetSuQuotingMode("A", c.quoting);
        EXPECT_EQ(conn->BuildShellCommand("A", "cat /proc/cpuinfo"),
                  (Args{"-s", "A", "shell", c.text}))
            << c.useSu << c.quoting;
        // Another device keeps its own (default) settings.
        EXPECT_EQ(conn->BuildShellCommand("B", "id"), (Args{"-s", "B", "shell", "su -c id"}));
    }
}

TEST_F(AdbQueue, OperationsQueueTheirArgumentVectors)
{
    Connect();
    conn->SetUseSu("S", false);
    using Op = std::function<void(ADBConnection&)>;
    // Writes run through this helper script on the device. The target goes in OUT_FILE, and both
    // the target and the value are single-quoted when they contain blanks or shell characters.
    const std::string echo = "/data/data/com.brenmar.vexa.packageinfo/files/super_echo.sh";
    struct Case {
        const char* name;
        Op op;
        std::vector<Args> expected;
    };
    const Case cases[] = {
        {"devices", [](ADBConnection& c) { c.ListDevices(nullptr, nullptr); }, {{"devices"}}},
        {"shell",
         [](ADBConnection& c) { c.Shell(nullptr, "S", "id", nullptr); },
         {{"-s", "S", "shell", "id"}}},
        {"read file",
         [](ADBConnection& c) { c.ReadDeviceFile(nullptr, "S", "/proc/cpuinfo", nullptr); },
         {{"-s", "S", "shell", "cat /proc/cpuinfo"}}},
        {"write file",
         [](ADBConnection& c) { c.WriteDeviceFile(nullptr, "S", "/sys/a", "1", nullptr); },
         {{"-s", "S", "shell", "OUT_FILE=/sys/a " + echo + " echo 1"}}},
        {"write file, value quoted",
         [](ADBConnection& c) {
             c.WriteDeviceFile(nullptr, "S", "/sys/a b", "1; reboot", nullptr);
         },
         {{"-s", "S", "shell", "OUT_FILE='/sys/a b' " + echo + " echo '1; reboot'"}}},
        {"push",
         [](ADBConnection& c) { c.Push(nullptr, "S", "/h/a b.apk", "/data/local/tmp/", nullptr); },
         {{"-s", "S", "push", "/h/a b.apk", "/data/local/tmp/"}}},
        {"forward",
         [](ADBConnection& c) { c.ForwardPort(nullptr, "S", 27062, 37071, 27072, nullptr); },
         {{"-s", "S", "forward", "tcp:27062", "tcp:27072"}}},
        {"jdwp",
         [](ADBConnection& c) { c.ForwardJdwp(nullptr, "S", "1234", nullptr); },
         {{"-s", "S", "forward", "tcp:6000", "jdwp:1234"}}},
        {"uninstall",
         [](ADBConnection& c) {
             c.Uninstall(nullptr, "S", "com.brenmar.vexa.packageinfo", nullptr);
         },
         {{"-s", "S", "uninstall", "com.brenmar.vexa.packageinfo"}}},
        {"install",
         [](ADBConnection& c) { c.Install(nullptr, "S", "/pkg dir/brenmar-vexa.apk", nullptr); },
         {{"-s", "S", "install", "/pkg dir/brenmar-vexa.apk"}}},
        {"pull",
         [](ADBConnection& c) { c.Pull(nullptr, "S", "/sdcard/x/a.txt", "/tmp/h", nullptr); },
         {{"-s", "S", "shell", "rm /data/local/tmp/a.txt"},
          {"-s", "S", "shell", "cp /sdcard/x/a.txt /data/local/tmp/a.txt"},
          {"-s", "S", "pull", "/data/local/tmp/a.txt", "/tmp/h"}}},
        {"start, debug, no extra",
         [](ADBConnection& c) { c.StartActivity(nullptr, "S", "com.a/.Main", nullptr, true, ""); },
         {{"-s", "S", "shell", "am start -D -a android.intent.action.MAIN -n com.a/.Main"}}},
        {"start, escaped component, extras",
         [](ADBConnection& c) {
             // The C++ literal holds three backslashes before the $. They are removed, leaving
             // Main$In, which is then quoted because it contains $.
             c.StartActivity(nullptr, "S", "com.a/.Main\\\\\\$In", nullptr, false,
                             " --es tcp_port 27062");
         },
         {{"-s", "S", "shell",
           "am start -a android.intent.action.MAIN -n 'com.a/.Main$In' --es tcp_port 27062"}}},
        {"start, crafted extras stay words",
         [](ADBConnection& c) {
             // The extras are split on blanks, and each word is quoted. An embedded single quote
             // becomes '\'' so that it cannot close the quoting.
             c.StartActivity(nullptr, "S", "com.a/.M", nullptr, false, "$(reboot) `id` it's");
         },
         {{"-s", "S", "shell",
           "am start -a android.intent.action.MAIN -n com.a/.M '$(reboot)' '`id`' 'it'\\''s'"}}},
        {"force-stop",
         [](ADBConnection& c) { c.ForceStop(nullptr, "S", "com.a/.Main", nullptr); },
         {{"-s", "S", "shell", "am force-stop com.a"}}},
        {"restart adbd",
         [](ADBConnection& c) { c.RestartAdbdUnrooted(nullptr, "S", nullptr); },
         {{"-s", "S", "shell", "setprop service.adb.root 0; setprop ctl.restart adbd"}}},
        {"root", [](ADBConnection& c) { c.Root(nullptr, "S"); }, {{"-s", "S", "root"}}},
    };
    for (const Case& c : cases) {
        adb.calls.clear();
        c.op(*conn);
        Run();
        std::vector<Args> got;
        // The first argument of each recorded call is the adb path, so it is dropped before
        // comparing.
        for (Args call : adb.calls) got.emplace_back(call.begin() + 1, call.end());
        EXPECT_EQ(got, c.expected) << c.name;
        // Ends any hold started by the root case, so every case is checked the same way.
        conn->EndHold();
    }
}

TEST_F(AdbQueue, DeviceSuppliedTokensThatCouldRunCommandsAreRefused)
{
    Connect();
    using Op = std::function<void(ADBConnection&, Android::Completion)>;
    struct Case {
        const char* name;
        Op op;
        std::string text;
    };
    const std::string serial = Android::kInvalidSerialText;
    const std::string package = Android::kInvalidPackageText;
    // Each token would let text reach a device or host shell, so the record fails with a fixed
    // text and no adb call is made.
    const Case cases[] = {
        {"serial with ;", [](ADBConnection& c, auto done) { c.Shell(nullptr, "S;id", "id", done); },
         serial},
        {"empty serial", [](ADBConnection& c, auto done) { c.Install(nullptr, "", "a.apk", done); },
         serial},
        {"serial $()",
         [](ADBConnection& c, auto done) { c.ForwardPort(nullptr, "$(id)", 1, 2, 3, done); },
         serial},
        {"package `",
         [](ADBConnection& c, auto done) { c.ForceStop(nullptr, "S", "com.a`id`/.M", done); },
         package},
        {"component $()",
         [](ADBConnection& c, auto done) {
             c.StartActivity(nullptr, "S", "$(id)/.M", done, false, "");
         },
         package},
        {"uninstall blank",
         [](ADBConnection& c, auto done) { c.Uninstall(nullptr, "S", "a b", done); }, package},
        {"pid", [](ADBConnection& c, auto done) { c.ForwardJdwp(nullptr, "S", "12 3", done); },
         Android::kInvalidPidText},
    };
    for (const Case& c : cases) {
        adb.calls.clear();
        OpResult result;
        c.op(*conn, RecordInto(result));
        // Even a refused record reports only through the pump, never during the call that queued
        // it.
        EXPECT_EQ(result.status, -1) << c.name << ": completions come from the pump";
        Run();
        EXPECT_EQ(result, (OpResult{0, c.text})) << c.name;
        EXPECT_TRUE(adb.calls.empty()) << c.name;
    }
}

TEST(AdbVerdicts, ParseDeviceList)
{
    // A valid listing needs this header followed by a newline. Without the newline, the output
    // fails as "discover_fail".
    const std::string header = "List of devices attached\n";
    struct Case {
        const char* name;
        int status;
        std::string output;
        OpResult expected;
        Android::DeviceList devices;
    };
    const std::string pass = Android::Utf8Text(g_strOrv.adm.discover_pass),
                      fail = Android::Utf8Text(g_strOrv.adm.discover_fail);
    const Case cases[] = {
        {"two devices",
         1,
         header + "0123456789ABCDEF\tdevice\nemulator-5554\toffline\n\n",
         {1, pass},
         {{"0123456789ABCDEF", "device"}, {"emulator-5554", "offline"}}},
        {"daemon notices before and after the header",
         1,
         "* daemon not running; starting now at tcp:5037\n* daemon started successfully\n" +
             header + "* notice\n0123456789ABCDEF\tdevice\nemulator-5554\toffline\n",
         {1, pass},
         {{"0123456789ABCDEF", "device"}, {"emulator-5554", "offline"}}},
        {"no devices", 1, header + "\n", {1, pass}, {}},
        {"unauthorized, last line without newline",
         1,
         header + "R58M\tunauthorized",
         {1, pass},
         {{"R58M", "unauthorized"}}},
        {"header without line break", 1, "List of devices attached", {0, fail}, {}},
        {"empty output", 1, "", {0, fail}, {}},
        {"failed command", 0, "adb: error", {0, "adb: error"}, {}},
    };
    for (const Case& c : cases) {
        OpResult result;
        // The list is replaced on every outcome, so the stale entry is gone even when parsing
        // fails.
        Android::DeviceList devices{{"stale", "x"}};
        ADBConnection::ParseDeviceList(
            static_cast<OpStatus>(c.status), c.output,
            [&](OpStatus s, std::string text, Android::DeviceList& list) {
                result = {s, text};
                devices = list;
            });
        EXPECT_EQ(result, c.expected) << c.name;
        EXPECT_EQ(devices, c.devices) << c.name;
    }
}

TEST(AdbVerdicts, OutputVerdicts)
{
    using Verdict = std::function<void(OpStatus, const std::string&, const Android::Completion&)>;
    const Verdict install = ADBConnection::OnInstallOutput;
    const Verdict push = ADBConnection::OnPushOutput;
    const Verdict start = [](OpStatus s, const std::string& o, const Android::Completion& c) {
        ADBConnection::OnStartActivityOutput(s, o, "com.a/.Main\\\\\\$In", c);
    };
    const Verdict stop = [](OpStatus s, const std::string& o, const Android::Completion& c) {
        ADBConnection::OnForceStopOutput(s, o, "com.a", c);
    };
    struct Case {
        const char* name;
        const Verdict& verdict;
        int status;
        std::string output;
        OpResult expected;
    };
    const Case cases[] = {
        {"install failure first, despite success",
         install,
         1,
         "Performing\nFailure [INSTALL_FAILED_INSUFFICIENT_STORAGE]\n",
         {0, "INSTALL_FAILED_INSUFFICIENT_STORAGE"}},
        {"install failure without ]", install, 0, "Failure [BROKEN", {0, "BROKEN"}},
        {"install success",
         install,
         1,
         "Performing Streamed Install\nSuccess\n",
         {1, Android::Utf8Text(g_strOrv.adm.installed)}},
        {"install neither",
         install,
         1,
         "Performing\n",
         {0, Android::Utf8Text(g_strOrv.adm.install_apk_fail)}},
        {"install success text but failed",
         install,
         0,
         "Success\n",
         {0, Android::Utf8Text(g_strOrv.adm.install_apk_fail)}},
        {"push",
         push,
         1,
         "a.txt: 1 file pushed. 1.2 KB/s (20 bytes)\n",
         {1, Android::Utf8Text(g_strOrv.adm.file_uploaded)}},
        {"push failed",
         push,
         1,
         "adb: error: failed to copy 12 KB/s\n",
         {0, "adb: error: failed to copy 12 KB/s\n"}},
        {"push cannot", push, 1, "cannot stat 0 KB/s", {0, "cannot stat 0 KB/s"}},
        {"push without rate", push, 1, "1 file pushed\n", {0, "1 file pushed\n"}},
        {"start error line",
         start,
         1,
         "Starting: Intent\nError: Activity class does not exist.\nmore",
         {0, "Activity class does not exist."}},
        {"start error at end", start, 0, "Error: broken", {0, "broken"}},
        {"start",
         start,
         1,
         "Starting: Intent { act=android.intent.action.MAIN }\n",
         {1, Android::Utf8Text(g_strOrv.adm.started_app) + "com.a/.Main\\\\\\$In."}},
        {"start without Starting", start, 1, "odd\n", {0, "odd\n"}},
        {"start failed", start, 0, "Starting\n", {0, "Starting\n"}},
        {"force-stop", stop, 1, "", {1, Android::Utf8Text(g_strOrv.adm.stopped_app) + "com.a."}},
        {"force-stop with output", stop, 1, "warning\n", {0, "warning\n"}},
        {"force-stop failed", stop, 0, "", {0, ""}},
    };
    for (const Case& c : cases) {
        OpResult result;
        c.verdict(static_cast<OpStatus>(c.status), c.output, [&](OpStatus s, std::string t) {
            result = {s, t};
        });
        EXPECT_EQ(result, c.expected) << c.name;
    }
}

// When the local port cannot be bound, the forward is retried on the next port, and that retry is
// queued behind the records already waiting. An error other than a failed bind is passed through
// unchanged.
TEST_F(AdbQueue, ForwardMovesToTheNextPortWhileTheLocalOneCannotBeBound)
{
    Connect();
    script = [](const Args& args) {
        if (args.size() > 3 && args[3] == "tcp:27062")
            return ScriptedReply{"error: cannot bind socket\n", 1};
        if (args.size() > 3 && args[3] == "tcp:27064") return ScriptedReply{"error: closed\n", 1};
        return ScriptedReply{};
    };
    OpResult wide, narrow, other;
    conn->ForwardPort(nullptr, "S", 27062, 37071, 27072, RecordInto(wide));
    // A second port of 27063 leaves no room for a retry, so this record fails with the
    // forward-fail text after a single call.
    conn->ForwardPort(nullptr, "S", 27062, 27063, 27072, RecordInto(narrow));
    conn->ForwardPort(nullptr, "S", 27064, 37071, 27072, RecordInto(other));
    Run();
    EXPECT_EQ(wide, (OpResult{1, "localhost:27063"}));
    EXPECT_EQ(narrow, (OpResult{0, Android::Utf8Text(g_strOrv.adm.adb_port_forward_fail)}));
    EXPECT_EQ(other, (OpResult{0, "error: closed\n"}));
    // Four calls are made in total: three first attempts, then the one retry of the wide range on
    // 27063.
    ASSERT_EQ(adb.calls.size(), 4u);
    EXPECT_EQ(adb.Args(3),
              "-s S forward tcp:27063 tcp:27072");  // the retry queues behind the others
}

}  // namespace
