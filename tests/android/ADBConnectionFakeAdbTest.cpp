// The adb queue running the scripted fake adb as a real child process.
#include "android/ADBConnection.h"
#include "android/AdmTexts.h"
#include "tests/support/FakeAdbEnvironment.h"
#include "tests/support/OpResult.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

using Android::ADBConnection;
using Android::OpStatus;
using test::FakeAdbEnvironment;
using test::OpResult;
using test::RecordInto;

// Any successful stat counts as existing, so a file created by a stray touch is found whatever it
// holds.
bool Exists(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// Each test builds its own fake adb environment and connection, so nothing from one test's queue
// reaches the next.
struct FakeAdbQueue : ::testing::Test {
    void Run()
    {
        // Pumps Update until the queue is idle and fails the test if PumpUntil gives up first.
        ASSERT_TRUE(FakeAdbEnvironment::PumpUntil([&](double s) { conn->Update(s); },
                                                  [&] { return !conn->IsBusy(); }));
    }
    std::unique_ptr<FakeAdbEnvironment> adb;
    std::unique_ptr<ADBConnection> conn;
};

TEST_F(FakeAdbQueue, VersionListingForwardAndShell)
{
    // The fake refuses to bind local port 27062, prints a daemon notice, and lists one ready
    // device and one unauthorized device, which has no state of its own.
    adb = std::make_unique<FakeAdbEnvironment>(
        R"({"forward": {"bind_error_ports": [27062]}, "daemon_notice": true,
            "devices": [{"serial": "emulator-5554"}, {"serial": "R58M", "state": "unauthorized"}]})");
    // The constructor queues the "adb version" check, which is why "version" is the first entry of
    // the expected log.
    conn = std::make_unique<ADBConnection>(FakeAdbEnvironment::AdbPath().c_str());
    Run();
    ASSERT_TRUE(conn->IsAdbFound());

    Android::DeviceList devices;
    OpResult forward, shell;
    conn->ListDevices(nullptr,
                      [&](OpStatus, std::string, Android::DeviceList& list) { devices = list; });
    // Port 27062 cannot be bound, so the connection retries on 27063 and reports
    // "localhost:27063". That retry is queued behind the shell command, so it is the last call
    // logged.
    conn->ForwardPort(nullptr, "emulator-5554", 27062, 37071, 27072, RecordInto(forward));
    conn->Shell(nullptr, "emulator-5554", "id", RecordInto(shell));
    Run();

    // The daemon notice is skipped, and the unauthorized entry keeps its state rather than being
    // dropped.
    EXPECT_EQ(devices,
              (Android::DeviceList{{"emulator-5554", "device"}, {"R58M", "unauthorized"}}));
    EXPECT_EQ(forward.status, 1);
    EXPECT_EQ(forward.text, "localhost:27063");
    EXPECT_EQ(shell.status, 1);
    // With su on by default, the command runs as "su -c id", and the fake answers as root.
    EXPECT_NE(shell.text.find("uid=0"), std::string::npos) << shell.text;
    const std::vector<std::string> expected = {
        FakeAdbEnvironment::Json({"version"}),
        FakeAdbEnvironment::Json({"devices"}),
        FakeAdbEnvironment::Json({"-s", "emulator-5554", "forward", "tcp:27062", "tcp:27072"}),
        FakeAdbEnvironment::Json({"-s", "emulator-5554", "shell", "su -c id"}),
        FakeAdbEnvironment::Json({"-s", "emulator-5554", "forward", "tcp:27063", "tcp:27072"}),
    };
    EXPECT_EQ(adb->Log(), expected);
}

TEST_F(FakeAdbQueue, CraftedDeviceTokensNeverRunAnythingOnTheHost)
{
    adb = std::make_unique<FakeAdbEnvironment>(R"({"devices": [{"serial": "emulator-5554"}]})");
    const std::string marker = adb->Dir().File("ran");
    const std::string touch = "touch " + marker;
    conn = std::make_unique<ADBConnection>(FakeAdbEnvironment::AdbPath().c_str());
    // With su off, the start command reaches adb without a su wrapper, so the expected log shows
    // the quoted text unchanged.
    conn->SetUseSu("emulator-5554", false);
    OpResult start, stop, serial, pid;
    // The component mixes $( ) and backticks. It is still passed on, but inside single quotes,
    // where the device shell expands neither.
    const std::string component = "com.example.game/.Main$(" + touch + ")`" + touch + "`";
    conn->StartActivity(nullptr, "emulator-5554", component, RecordInto(start), false,
                        "--es a `" + touch + "`");
    // The ';' makes the package invalid, the backtick makes the serial invalid, and the $( ) makes
    // the pid invalid. All three are refused before anything runs, so none of them appears in the
    // log.
    conn->ForceStop(nullptr, "emulator-5554", "com.x;" + touch, RecordInto(stop));
    conn->Shell(nullptr, "x`" + touch + "`", "id", RecordInto(serial));
    conn->ForwardJdwp(nullptr, "emulator-5554", "1$(" + touch + ")", RecordInto(pid));
    Run();

    // The marker would exist if any of the embedded touch commands had been run by a shell on the
    // host.
    EXPECT_FALSE(Exists(marker));
    EXPECT_EQ(stop.text, Android::kInvalidPackageText);
    EXPECT_EQ(serial.text, Android::kInvalidSerialText);
    EXPECT_EQ(pid.text, Android::kInvalidPidText);
    const std::vector<std::string> expected = {
        FakeAdbEnvironment::Json({"version"}),
        FakeAdbEnvironment::Json(
            {"-s", "emulator-5554", "shell",
             "am start -a android.intent.action.MAIN -n 'com.example.game/.Main$(" + touch + ")`" +
                 touch + "`' --es a '`touch' '" + marker + "`'"}),
    };
    EXPECT_EQ(adb->Log(), expected);
}

// An adb whose command never stops writing: the queue kills it once its output passes the cap,
// instead of holding the output whole until memory runs out.
TEST(AdbQueueOutput, AnEndlessOutputFailsTheCommandPastTheCap)
{
    // A shell script stands in for adb. It answers version with a valid banner, floods on logcat,
    // and prints "done" for anything else.
    TempDir dir;
    const std::string adb =
        dir.Write("adb", "#!/bin/sh\n"
                         "[ \"$1\" = version ] && exec echo 'Android Debug Bridge "
                         "version 1.0.41'\n"
                         "case \"$*\" in *logcat*) exec yes 'line of output';; esac\n"
                         "echo done\n");
    // The script must be executable, or the queue could not start it and every command would fail
    // for that reason instead.
    ASSERT_EQ(::chmod(adb.c_str(), 0700), 0);
    ADBConnection conn(adb.c_str());
    OpResult flood, next;
    conn.Shell(nullptr, "emulator-5554", "logcat", RecordInto(flood));
    conn.Shell(nullptr, "emulator-5554", "id", RecordInto(next));
    ASSERT_TRUE(FakeAdbEnvironment::PumpUntil([&](double s) { conn.Update(s); },
                                              [&] { return flood.status != -1; }, 120.0));
    // The child is killed once its output passes the cap, and the record fails with the too-large
    // text instead of the partial output.
    EXPECT_EQ(flood, (OpResult{0, Android::kOutputTooLargeText}));
    ASSERT_TRUE(FakeAdbEnvironment::PumpUntil([&](double s) { conn.Update(s); },
                                              [&] { return next.status != -1; }, 120.0));
    // The next command runs normally after the killed one, and success comes back as status 1 with
    // the raw output.
    EXPECT_EQ(next, (OpResult{1, "done\n"}));  // the queue goes on with the next command
}

// What "adb version" answered decides whether adb is used, and says why not.
TEST(AdbQueueOutput, TheVersionCheckTellsAnEndlessOutputFromAMissingBanner)
{
    struct Case {
        const char* name;
        const char* version;  // the script's answer to "version"
        bool found;
        bool tooLarge;
    };
    const Case cases[] = {
        {"banner", "echo 'Android Debug Bridge version 1.0.41'", true, false},
        {"another program", "echo 'usage: something else'", false, false},
        {"failing", "exit 1", false, false},
        {"endless", "exec yes 'Android Debug Bridge version 1.0.41'", false, true},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const std::string adb = dir.Write("adb", std::string("#!/bin/sh\n") + c.version + "\n");
        ASSERT_EQ(::chmod(adb.c_str(), 0700), 0);
        ADBConnection conn(adb.c_str());
        // The constructor queues the version check, so the wait runs until that single command
        // finishes.
        ASSERT_TRUE(FakeAdbEnvironment::PumpUntil([&](double s) { conn.Update(s); },
                                                  [&] { return !conn.IsBusy(); }, 120.0))
            << c.name;
        EXPECT_EQ(conn.IsAdbFound(), c.found) << c.name;
        // Only the endless case sets this flag. A failing run or a foreign program leaves it
        // false.
        EXPECT_EQ(conn.IsVersionOutputTooLarge(), c.tooLarge) << c.name;
    }
}

}  // namespace
