#pragma once
// The fake measurement server (fake_server.py) as a child process of a test: started from an
// argument vector with a JSON scenario, its port read from its first output line, and always
// ended and reaped. Its JSON-lines log tells what the client sent.
#include "Utils/ProcessUtils.h"
#include "tests/support/TempDir.h"
#include "tests/support/WaitUntil.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

extern char** environ;

class FakeServerProcess {
public:
    // scenario: a JSON object text; extraArgs: further command-line options.
    explicit FakeServerProcess(const std::string& scenario,
                               const std::vector<std::string>& extraArgs = {})
    {
        WriteFileBytes(dir_.File("scenario.json"), scenario);
        std::vector<std::string> argv = {"python3",
                                         "-B",
                                         std::string(VEXA_SOURCE_DIR) +
                                             "/tests/support/fake_server.py",
                                         "--scenario",
                                         dir_.File("scenario.json"),
                                         "--log",
                                         LogPath()};
        argv.insert(argv.end(), extraArgs.begin(), extraArgs.end());
        std::vector<char*> pointers = OS_UTILS::ExecPointers(argv);

        int out[2];
        if (pipe2(out, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        if (posix_spawnp(&pid_, "python3", &actions, nullptr, pointers.data(), environ) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        stdout_ = out[0];
        port_ = ReadPort();
    }
    ~FakeServerProcess()
    {
        if (stdout_ >= 0) close(stdout_);
        if (pid_ <= 0) return;
        kill(pid_, SIGKILL);
        int status;
        waitpid(pid_, &status, 0);
    }
    FakeServerProcess(const FakeServerProcess&) = delete;
    FakeServerProcess& operator=(const FakeServerProcess&) = delete;

    int Port() const { return port_; }  // 0 when the server did not start
    std::wstring Address() const { return L"127.0.0.1:" + std::to_wstring(port_); }
    std::string LogPath() const { return dir_.File("log.jsonl"); }
    std::string Log() const { return ReadFileBytes(LogPath()); }
    // Waits at most `timeout` until the log holds `text`.
    bool WaitForLog(const std::string& text,
                    std::chrono::milliseconds timeout = std::chrono::seconds(60)) const
    {
        return test::WaitUntil([&] { return Log().find(text) != std::string::npos; }, timeout,
                               nullptr, std::chrono::milliseconds(5));
    }

private:
    int ReadPort()
    {
        std::string line;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (line.find('\n') == std::string::npos &&
               std::chrono::steady_clock::now() < deadline) {
            pollfd p{stdout_, POLLIN, 0};
            if (poll(&p, 1, 100) <= 0) continue;
            char buffer[64];
            const ssize_t n = read(stdout_, buffer, sizeof buffer);
            if (n <= 0) break;
            line.append(buffer, size_t(n));
        }
        if (line.rfind("PORT ", 0) != 0) return 0;
        return std::atoi(line.c_str() + 5);
    }

    TempDir dir_;
    pid_t pid_ = -1;
    int stdout_ = -1;
    int port_ = 0;
};
