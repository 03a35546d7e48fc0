/*
 * Tests process helpers: the caller's own ids, paths and command line, finding and killing
 * processes by name, killing a process tree, starting detached processes, and searching PATH.
 * Named children are copies of sleep, started under a name that ends in this process id, so
 * concurrent runs of the tests do not see each other's children. Cases that rename the caller or
 * make it a subreaper run inside EXPECT_EXIT, so those changes stay in the death-test child and
 * only its exit code is checked.
 */
#include "Utils/ProcessUtils.h"

#include "tests/support/ChildProcess.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"
#include "tests/support/WaitUntil.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/syscall.h>

namespace {

std::string UniqueName(const char* prefix)
{
    return prefix + std::to_string(getpid());
}

TEST(ProcessUtilsTest, OwnProcess)
{
    // The resolved path of the running binary serves as the reference for both the full and the
    // bare executable name.
    std::string executable = std::filesystem::read_symlink("/proc/self/exe").string();
    EXPECT_EQ(OS_UTILS::GetProcessId(), getpid());
    EXPECT_EQ(std::string(OS_UTILS::GetExecutablePath(true)), executable);
    EXPECT_EQ(std::string(OS_UTILS::GetExecutablePath(false)),
              executable.substr(executable.rfind('/') + 1));
    EXPECT_EQ(OS_UTILS::GetExecutableName(), OS_UTILS::GetExecutablePath(false));
    EXPECT_EQ(OS_UTILS::GetCurrentDir(), std::filesystem::current_path().string());
    // The main thread's id equals the process id, so a thread started here must report a different
    // one.
    EXPECT_EQ(OS_UTILS::GetThreadId(), getpid());  // the main thread
    long other = 0;
    std::thread([&] { other = OS_UTILS::GetThreadId(); }).join();
    EXPECT_NE(other, getpid());
    EXPECT_TRUE(OS_UTILS::IsProcessAlive(getpid()));

    std::string expected;
    // The expected command line is every argv entry joined by single spaces, without quoting.
    for (const std::string& argument : ::testing::internal::GetArgvs())
        expected += (expected.empty() ? "" : " ") + argument;
    EXPECT_EQ(OS_UTILS::GetCommandLine(), expected);
}

TEST(ProcessUtilsTest, FindAndKillByName)
{
    TempDir temp;
    const std::string name = UniqueName("vxs");
    // The child gets the unique name as argv[0] and sleeps 30 seconds, long enough to be found and
    // killed.
    ChildProcess sleeper({name, "30"}, CopyOfSleep(temp.Path(), name));
    ASSERT_GT(sleeper.Pid(), 0);
    EXPECT_EQ(OS_UTILS::FindProcessId(name, false), static_cast<unsigned>(sleeper.Pid()));
    // Skipping the caller's own id still yields the child, because the test process carries a
    // different name.
    EXPECT_EQ(OS_UTILS::FindProcessId(name, true), static_cast<unsigned>(sleeper.Pid()));
    EXPECT_FALSE(OS_UTILS::KillProcessByName(name.substr(0, 4)));  // the name must match exactly
    EXPECT_TRUE(OS_UTILS::IsProcessAlive(sleeper.Pid()));
    EXPECT_TRUE(OS_UTILS::KillProcessByName(name));
    int status = sleeper.Wait();
    ASSERT_NE(status, -1);
    // The wait status shows the kill was delivered as SIGTERM.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
    // Once the child is reaped, nothing of that name is left, so a second kill reports false and
    // the lookup returns 0.
    EXPECT_FALSE(OS_UTILS::KillProcessByName(name));
    EXPECT_EQ(OS_UTILS::FindProcessId(name, false), 0u);
}

TEST(ProcessUtilsTest, NamesAreNeverInterpretedByAShell)
{
    TempDir temp;
    const std::string marker = temp.File("ran");
    // Each name holds shell syntax that would create the marker if run through a shell, or looks
    // like an option; none may match a process or run anything.
    for (const std::string& name :
         {"x; touch " + marker, "$(touch " + marker + ")", "`touch " + marker + "`",
          std::string("-V"), "x && touch " + marker}) {
        EXPECT_FALSE(OS_UTILS::KillProcessByName(name)) << name;
        EXPECT_EQ(OS_UTILS::FindProcessId(name, false), 0u) << name;
    }
    // The marker's absence shows that no name was executed.
    EXPECT_FALSE(std::filesystem::exists(marker));
}

// The caller renames itself, so that it and a child of the same name are both found.
TEST(ProcessUtilsDeathTest, SkipOwnReadsPastTheCallersOwnId)
{
    // Inside the child, PR_SET_NAME gives the caller the same name as its twin. The plain lookup
    // may then return either process, but the skipping lookup must return the twin. The twin is
    // killed and reaped before _exit, so it does not outlive the child.
    TempDir temp;
    const std::string name = UniqueName("vxo");
    const std::string program = CopyOfSleep(temp.Path(), name);
    EXPECT_EXIT(
        {
            prctl(PR_SET_NAME, name.c_str());
            ChildProcess twin({name, "30"}, program);
            unsigned own = static_cast<unsigned>(getpid());
            unsigned first = OS_UTILS::FindProcessId(name, false);
            unsigned skipped = OS_UTILS::FindProcessId(name, true);
            bool ok = twin.Pid() > 0 &&
                      (first == own || first == static_cast<unsigned>(twin.Pid())) &&
                      skipped == static_cast<unsigned>(twin.Pid());
            fprintf(stderr, "own %u first %u skipped %u twin %d\n", own, first, skipped,
                    twin.Pid());
            kill(twin.Pid(), SIGKILL);
            twin.Wait();
            _exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// The tree's leaves are adopted by the test child (a subreaper), so every process is reaped.
TEST(ProcessUtilsDeathTest, KillProcessTreeEndsEveryDescendant)
{
    // The forked middle process starts a leaf and then becomes sleep itself. Its children are
    // polled every 5 ms for up to 30 s, because the leaf appears only after the fork.
    // KillProcessTree must end both processes with SIGTERM. The subreaper setting lets this child
    // reap the leaf once middle is gone. After that, a second kill of middle's old id must fail
    // and find no children.
    EXPECT_EXIT(
        {
            prctl(PR_SET_CHILD_SUBREAPER, 1);
            pid_t middle = fork();
            if (middle == 0) {
                // The leaf is started before exec replaces this process, so it stays a child of
                // middle.
                ChildProcess leaf({"/bin/sleep", "30"});
                execl("/bin/sleep", "sleep", "30", static_cast<char*>(nullptr));
                // This point is reached only when exec fails.
                _exit(127);
            }
            std::vector<unsigned> leaves;
            test::WaitUntil(
                [&] { return !leaves.empty(); }, std::chrono::seconds(30),
                [&] { leaves = OS_UTILS::GetChildProcessIds(static_cast<unsigned>(middle)); },
                std::chrono::milliseconds(5));
            std::vector<unsigned> mine =
                OS_UTILS::GetChildProcessIds(static_cast<unsigned>(getpid()));
            bool ok =
                leaves.size() == 1 && std::count(mine.begin(), mine.end(), unsigned(middle)) == 1;
            ok = OS_UTILS::KillProcessTree(middle) && ok;
            int middleStatus = WaitForExit(middle);
            int leafStatus = leaves.empty() ? -1 : WaitForExit(static_cast<pid_t>(leaves[0]));
            ok = ok && WIFSIGNALED(middleStatus) && WTERMSIG(middleStatus) == SIGTERM;
            ok = ok && WIFSIGNALED(leafStatus) && WTERMSIG(leafStatus) == SIGTERM;
            // Nothing is left of the tree: the kill of the old id fails.
            ok = ok && !OS_UTILS::KillProcessTree(middle) &&
                 OS_UTILS::GetChildProcessIds(middle).empty();
            if (!ok) {
                // On failure both processes are killed outright, so none outlives the test.
                kill(middle, SIGKILL);
                for (unsigned leaf : leaves) kill(static_cast<pid_t>(leaf), SIGKILL);
            }
            _exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(ProcessUtilsTest, StartDetachedProcessLeavesNoZombie)
{
    TempDir temp;
    const std::string marker = temp.File("started");
    ASSERT_TRUE(OS_UTILS::StartDetachedProcess("/bin/touch", {marker}));
    // The program belongs to init now: this process has no child to reap.
    errno = 0;
    // A running child would make waitpid return 0, and an unreaped one its pid; -1 with ECHILD
    // means there is no child at all.
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
    // The marker is polled every 2 ms for up to 30 s, since the detached program runs on its own
    // schedule.
    EXPECT_TRUE(test::WaitUntil([&] { return std::filesystem::exists(marker); },
                                std::chrono::seconds(30), nullptr, std::chrono::milliseconds(2)));

    // A missing file, a folder and a non-executable file all fail, and the final waitpid shows
    // these failed starts left no child either.
    EXPECT_FALSE(OS_UTILS::StartDetachedProcess(temp.File("missing"), {}));
    EXPECT_FALSE(OS_UTILS::StartDetachedProcess(temp.Path(), {}));
    EXPECT_FALSE(OS_UTILS::StartDetachedProcess(temp.Write("not-executable", "text"), {}));
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
}

TEST(ProcessUtilsTest, FindProgramOnPathTakesTheFirstExecutableFile)
{
    TempDir temp;
    const std::string first = temp.Path() + "/first";
    const std::string second = temp.Path() + "/second";
    std::filesystem::create_directories(first + "/tool");  // a folder named like the program
    std::filesystem::create_directories(second);
    temp.Write("first/plain", "text");  // not executable
    const std::string program = temp.Write("second/tool", "#!/bin/sh\n");
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    std::filesystem::copy_file(program, second + "/plain");
    std::filesystem::permissions(second + "/plain", std::filesystem::perms::owner_all);
    // The empty entry between the two folders is read as the current folder, as the next test
    // shows.
    const ScopedEnv path("PATH", (first + "::" + second).c_str());

    struct Case {
        const char* name;
        std::string expected;
    };
    const Case cases[] = {
        {"tool", second + "/tool"},    // the folder of the same name is passed over
        {"plain", second + "/plain"},  // so is the file that cannot be run
        {"missing", ""},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(OS_UTILS::FindProgramOnPath(c.name), c.expected) << c.name;
    // A name with a slash is not looked up.
    EXPECT_EQ(OS_UTILS::FindProgramOnPath(program), program);
    // A name with a slash is kept only if it is an executable file: "./tool" does not exist here
    // and first/plain cannot be run, so both give empty.
    EXPECT_EQ(OS_UTILS::FindProgramOnPath("./tool"), "");
    EXPECT_EQ(OS_UTILS::FindProgramOnPath(first + "/plain"), "");
}

TEST(ProcessUtilsTest, FindProgramOnPathReadsAnEmptyFolderAsTheCurrentOne)
{
    TempDir temp;
    const std::string program = temp.Write("tool", "#!/bin/sh\n");
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    const std::filesystem::path before = std::filesystem::current_path();
    // The working folder is changed only around the lookup and restored before the assertion, so a
    // failed check does not leave it changed.
    std::filesystem::current_path(temp.Path());
    const ScopedEnv path("PATH", "/nonexistent:");
    const std::string found = OS_UTILS::FindProgramOnPath("tool");
    std::filesystem::current_path(before);
    // A match found through the empty PATH entry keeps its "./" prefix.
    EXPECT_EQ(found, "./tool");
}

}  // namespace
