#pragma once
// Runs a test once more inside a private network namespace, where only the loopback interface
// exists (`unshare -n -m`, then `ip link set lo up`), with a mount namespace of its own: for
// tests that need this machine's real interfaces or a fixed port without reaching any network.
// Everything the test starts there (fixtures included) shares the namespaces. Needs root; skips
// otherwise.
//
//   TEST(Suite, Name) {
//       if (!test::InPrivateNetwork()) return test::RunInPrivateNetwork();
//       ... the body, run inside the namespace ...
//   }
#include "Utils/ProcessUtils.h"
#include "tests/support/TempDir.h"

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace test {

inline constexpr const char* kPrivateNetworkVariable = "VEXA_PRIVATE_NETWORK";

inline bool InPrivateNetwork()
{
    return std::getenv(kPrivateNetworkVariable) != nullptr;
}

// Runs the current test alone in a new namespace and expects it to pass there.
inline void RunInPrivateNetwork(std::chrono::seconds limit = std::chrono::seconds(120))
{
    if (geteuid() != 0) GTEST_SKIP() << "needs root for unshare -n (a private network)";
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    // The mount namespace is recorded for doubles that bind files over system ones.
    const std::vector<std::string> argv = {"unshare",
                                           "-n",
                                           "-m",
                                           "sh",
                                           "-c",
                                           "ip link set lo up && "
                                           "VEXA_PRIVATE_MOUNTS=$(readlink /proc/self/ns/mnt) && "
                                           "export VEXA_PRIVATE_MOUNTS && exec \"$0\" \"$@\"",
                                           OS_UTILS::GetExecutablePath(true),
                                           std::string("--gtest_filter=") +
                                               test->test_suite_name() + "." + test->name()};
    std::vector<std::string> environment;
    for (char** variable = environ; *variable; ++variable) environment.emplace_back(*variable);
    environment.push_back(std::string(kPrivateNetworkVariable) + "=1");

    TempDir dir;
    const std::string outputPath = dir.File("output.txt");
    std::vector<char*> arguments = OS_UTILS::ExecPointers(argv);
    std::vector<char*> variables = OS_UTILS::ExecPointers(environment);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, argv[0].c_str(), &actions, &attributes, arguments.data(),
                                     variables.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    ASSERT_EQ(spawned, 0) << "cannot start unshare";

    int status = 0;
    bool ended = false;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!(ended = waitpid(pid, &status, WNOHANG) == pid) &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    kill(-pid, SIGKILL);  // whatever the test left behind in its process group
    if (!ended) waitpid(pid, &status, 0);

    const std::string output = ReadFileBytes(outputPath);
    EXPECT_TRUE(ended) << "no end within " << limit.count() << " s\n" << output;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
    EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
    EXPECT_EQ(output.find("[  SKIPPED ]"), std::string::npos) << output;
}

}  // namespace test
