#pragma once
// Test processes: started from an argument vector, always ended and reaped.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "Utils/ProcessUtils.h"

extern char** environ;

// Waits at most the timeout for the process to end; the waitpid status, or -1 on time-out.
inline int WaitForExit(pid_t pid, std::chrono::milliseconds timeout = std::chrono::seconds(30))
{
    auto deadline = std::chrono::steady_clock::now() + timeout;
    int status = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) return status;
        if (done < 0) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return -1;
}

class ChildProcess {
public:
    explicit ChildProcess(const std::vector<std::string>& argv, const std::string& program = {})
    {
        std::vector<char*> pointers = OS_UTILS::ExecPointers(argv);
        const std::string& path = program.empty() ? argv[0] : program;
        if (posix_spawn(&pid_, path.c_str(), nullptr, nullptr, pointers.data(), environ) != 0)
            pid_ = -1;
    }
    ~ChildProcess()
    {
        if (pid_ <= 0 || reaped_) return;
        kill(pid_, SIGKILL);
        WaitForExit(pid_);
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t Pid() const { return pid_; }
    // The waitpid status once the process ended within the timeout, else -1.
    int Wait()
    {
        int status = WaitForExit(pid_);
        reaped_ = status != -1;
        return status;
    }

private:
    pid_t pid_ = -1;
    bool reaped_ = false;
};

// A copy of the sleep program under another file name, so that the process has a unique
// name (at most 15 characters are seen by pgrep).
inline std::string CopyOfSleep(const std::string& folder, const std::string& name)
{
    std::string copy = folder + "/" + name;
    std::filesystem::copy_file("/bin/sleep", copy);
    return copy;
}
