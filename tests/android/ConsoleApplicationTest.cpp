#include "android/ConsoleApplication.h"

#include "android/ADBConnection.h"
#include "tests/support/TempDir.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <signal.h>
#include <string>
#include <time.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// Pumps the stream the way the command queue does, until it is no longer open.
std::string Drain(Android::IAsyncStream& stream)
{
    std::vector<char> out;
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    while (stream.IsOpen() && Clock::now() < deadline) {
        if (stream.Read(out) <= 0) ::usleep(1000);
    }
    EXPECT_FALSE(stream.IsOpen()) << "child did not end in time";
    return std::string(out.begin(), out.end());
}

std::vector<std::string> Sh(const std::string& script)
{
    return {"/bin/sh", "-c", script};
}

// The process state letter of /proc/<pid>/stat ('Z' for a zombie), 0 once the pid is gone.
char ProcessState(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return 0;
    const size_t paren = line.rfind(')');
    return paren + 2 < line.size() ? line[paren + 2] : 0;
}

// Until the child has ended: a zombie, or already reaped.
bool WaitForEnd(pid_t pid)
{
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    for (char state = ProcessState(pid); state != 'Z' && state != 0; state = ProcessState(pid)) {
        if (Clock::now() >= deadline) return false;
        ::usleep(2000);
    }
    return true;
}

TEST(ConsoleApplication, OutputAndExitCodes)
{
    struct Case {
        const char* name;
        std::vector<std::string> argv;
        std::map<std::string, std::string> env;
        std::string output;
        int exitCode;
    };
    const Case cases[] = {
        {"carriage returns removed", Sh("printf 'a\\r\\nb\\r\\n'"), {}, "a\nb\n", 0},
        {"exit status", Sh("echo err >&2; exit 3"), {}, "err\n", 3},
        {"ended by a signal", Sh("kill -9 $$"), {}, "", -1},
        {"program not found", {"/nonexistent/adb", "version"}, {}, "", 127},
        {"environment added, values never interpreted",
         Sh("printf '%s|%s' \"$A\" \"$B\""),
         {{"A", "1"}, {"B", "x y; `touch /tmp/vexa-never` $(id)"}},
         "1|x y; `touch /tmp/vexa-never` $(id)",
         0},
        {"arguments reach the program unchanged",
         {"/bin/echo", "a b", "$(id)", ";", "'"},
         {},
         "a b $(id) ; '\n",
         0},
        {"program found on PATH", {"echo", "hi"}, {}, "hi\n", 0},
    };
    for (const Case& c : cases) {
        ConsoleApplication app;
        ASSERT_EQ(app.Start(c.argv, c.env), Android::IAsyncStream::kStarted) << c.name;
        EXPECT_GT(app.GetPid(), 0) << c.name;
        EXPECT_EQ(Drain(app), c.output) << c.name;
        EXPECT_EQ(app.GetExitCode(), c.exitCode) << c.name;
    }
}

TEST(ConsoleApplication, LargeOutputLosesNothing)
{
    ConsoleApplication app;
    ASSERT_EQ(app.Start(Sh("yes 0123456789abcde | head -c 1048576"), {}),
              Android::IAsyncStream::kStarted);
    std::string out = Drain(app);
    ASSERT_EQ(out.size(), 1048576u);
    EXPECT_EQ(out.find_first_not_of("0123456789abcde\n"), std::string::npos);
    EXPECT_EQ(app.GetExitCode(), 0);
}

// The CPU time this thread has used: the reading work, whatever else the machine runs.
std::chrono::nanoseconds ThreadCpuTime()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

// Reads `bytes` of "a line\r" lines as the command queue does, and returns the CPU time of the
// reads that took output (the waits for the child, which grow with the load, are left out).
std::chrono::nanoseconds CostOfReading(size_t bytes)
{
    ConsoleApplication app;
    EXPECT_EQ(app.Start(Sh("yes 'a line\r' | head -c " + std::to_string(bytes)), {}),
              Android::IAsyncStream::kStarted);
    std::vector<char> out;
    std::chrono::nanoseconds cost{0};
    const auto deadline = Clock::now() + std::chrono::seconds(120);
    while (app.IsOpen() && Clock::now() < deadline) {
        const auto before = ThreadCpuTime();
        if (app.Read(out) <= 0) {
            ::usleep(1000);
            continue;
        }
        cost += ThreadCpuTime() - before;
    }
    EXPECT_FALSE(app.IsOpen()) << "child did not end in time";
    EXPECT_EQ(out.size(), bytes / 8 * 7);
    EXPECT_EQ(std::find(out.begin(), out.end(), '\r'), out.end());
    return cost;
}

// Each read cleans only what it added: rescanning the whole output made 100 MiB take 42 s. Four
// times the output then costs sixteen times the work, against four when reading is linear. The
// CPU time of the reads is compared, as wall time swings with the machine's load, and the least
// of two runs of each size, so that one slowed run does not decide.
TEST(ConsoleApplication, ALongOutputIsReadInLinearTime)
{
    constexpr size_t kBytes = size_t{4} << 20;
    std::chrono::nanoseconds small = std::chrono::nanoseconds::max(), large = small;
    for (int run = 0; run < 2; ++run) {
        small = std::min(small, CostOfReading(kBytes));
        large = std::min(large, CostOfReading(4 * kBytes));
    }
    EXPECT_LT(large, small * 8) << "reading " << kBytes << " bytes took "
                                << std::chrono::duration<double>(small).count() << " s of CPU, "
                                << 4 * kBytes << " bytes took "
                                << std::chrono::duration<double>(large).count() << " s";
}

TEST(ConsoleApplication, ReadTakesAtMostOneChunk)
{
    ConsoleApplication app;
    ASSERT_EQ(app.Start(Sh("head -c 10000 /dev/zero"), {}), Android::IAsyncStream::kStarted);
    ASSERT_TRUE(app.IsRunning(true) == false);  // ended; its output waits in the pipe
    std::vector<char> out;
    EXPECT_EQ(app.Read(out), 4096);
    EXPECT_EQ(app.Read(out), 4096);
    EXPECT_EQ(app.Read(out), 10000 - 8192);
    EXPECT_EQ(app.Read(out), -1);
    EXPECT_FALSE(app.IsOpen());
}

TEST(ConsoleApplication, StillActiveUntilReapedThenKilled)
{
    ConsoleApplication app;
    ASSERT_EQ(app.Start({"/bin/cat"}, {}), Android::IAsyncStream::kStarted);
    std::vector<char> input{'h', 'i', '\n'};
    EXPECT_EQ(app.Write(input), 3);
    EXPECT_TRUE(input.empty());
    std::vector<char> out;
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    while (out.size() < 3 && Clock::now() < deadline) {
        if (app.Read(out) <= 0) ::usleep(1000);
    }
    EXPECT_EQ(std::string(out.begin(), out.end()), "hi\n");
    EXPECT_TRUE(app.IsRunning(false));
    EXPECT_EQ(app.GetExitCode(), Android::IAsyncStream::kStillActive);
    app.Kill();
    EXPECT_FALSE(app.IsRunning(false));
    EXPECT_EQ(app.GetExitCode(), -1);
}

// What a program does on its way out: no child it started, running or dropped, is left
// behind, not even as a zombie.
TEST(ConsoleApplication, EndStartedChildrenKillsAndReapsEveryChild)
{
    ConsoleApplication running;
    ASSERT_EQ(running.Start({"/bin/sleep", "300"}, {}), Android::IAsyncStream::kStarted);
    auto dropped = std::make_unique<ConsoleApplication>();
    ASSERT_EQ(dropped->Start({"/bin/sleep", "300"}, {}), Android::IAsyncStream::kStarted);
    const pid_t droppedPid = dropped->GetPid();
    dropped.reset();
    ASSERT_NE(ProcessState(droppedPid), 0);

    ConsoleApplication::EndStartedChildren();
    EXPECT_EQ(ProcessState(running.GetPid()), 0);
    EXPECT_EQ(ProcessState(droppedPid), 0);
    EXPECT_FALSE(running.IsRunning(false));
    EXPECT_EQ(running.GetExitCode(), -1);
}

TEST(ConsoleApplication, WriteToEndedChildFailsWithoutSignal)
{
    ConsoleApplication app;
    ASSERT_EQ(app.Start(Sh("exit 0"), {}), Android::IAsyncStream::kStarted);
    app.IsRunning(true);
    std::vector<char> input(100, 'x');
    EXPECT_EQ(app.Write(input), 0);  // EPIPE, and the test program is still alive
    EXPECT_EQ(input.size(), 100u);
}

TEST(ConsoleApplication, NeverStartedStreamIsClosedAtFirstRead)
{
    ConsoleApplication app;
    EXPECT_TRUE(app.IsOpen());
    std::vector<char> out;
    EXPECT_EQ(app.Read(out), -1);
    EXPECT_FALSE(app.IsOpen());
    EXPECT_EQ(app.GetExitCode(), Android::IAsyncStream::kStillActive);
}

TEST(ConsoleApplication, EarlierCarriageReturnInCallersVectorIsRemovedToo)
{
    ConsoleApplication app;
    ASSERT_EQ(app.Start(Sh("printf z"), {}), Android::IAsyncStream::kStarted);
    app.IsRunning(true);
    std::vector<char> out{'x', '\r'};
    EXPECT_EQ(app.Read(out), 1);
    EXPECT_EQ(std::string(out.begin(), out.end()), "xz");
}

TEST(ConsoleApplication, DroppedStreamsLeaveNoZombieOnceTheirChildrenEnd)
{
    struct Case {
        const char* name;
        void (*reap)();  // the operation of another stream that collects dropped children
    };
    const Case cases[] = {
        {"a later start",
         [] {
             ConsoleApplication next;
             next.Start(Sh("exit 0"), {});
             next.IsRunning(true);
         }},
        {"a read of a stream",
         [] {
             ConsoleApplication other;
             std::vector<char> out;
             other.Read(out);
         }},
        {"an update of the adb command queue",
         [] {
             Android::ADBConnection adb(nullptr);
             adb.Update(0.0);
         }},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const int kStreams = 5;
        std::vector<pid_t> pids;
        for (int i = 0; i < kStreams; ++i) {
            // Each child outlives its stream and then writes a file: it is never signalled.
            auto app = std::make_unique<ConsoleApplication>();
            const std::string done = dir.File("done" + std::to_string(i));
            ASSERT_EQ(app->Start(Sh("sleep 0.5; echo ended > '" + done + "'"), {}),
                      Android::IAsyncStream::kStarted)
                << c.name;
            pids.push_back(app->GetPid());
        }
        for (pid_t pid : pids) ASSERT_TRUE(WaitForEnd(pid)) << c.name << ": " << pid;
        c.reap();
        for (int i = 0; i < kStreams; ++i) {
            EXPECT_EQ(::kill(pids[size_t(i)], 0), -1)
                << c.name << ": child " << i << " is a zombie";
            EXPECT_EQ(ReadFileBytes(dir.File("done" + std::to_string(i))), "ended\n") << c.name;
        }
    }
}

}  // namespace
