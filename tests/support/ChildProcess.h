#pragma once
// Test processes: started from an argument vector (never a shell), optionally fed a text on
// standard input and read on standard output, always ended and reaped.
#include "Utils/ProcessUtils.h"

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

// Waits at most the timeout for the process to end; the waitpid status, or -1 on time-out.
inline int WaitForExit(pid_t pid, std::chrono::milliseconds timeout = std::chrono::seconds(5))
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

// What a child process gets on standard input and where its standard output goes.
struct ChildIo {
    bool feedInput = false;  // input on standard input, then end of file
    std::string input;
    bool captureOutput = false;  // standard output kept for Output()
};

class ChildProcess {
public:
    using Io = ChildIo;

    // program: the file to run; empty runs argv[0], searched on PATH when it has no slash.
    explicit ChildProcess(const std::vector<std::string>& argv, const std::string& program = {},
                          const Io& io = Io())
    {
        int in[2] = {-1, -1}, out[2] = {-1, -1};
        if (io.feedInput && pipe2(in, O_CLOEXEC) != 0) return;
        if (io.captureOutput && pipe2(out, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (io.feedInput) posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
        if (io.captureOutput) posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        std::vector<char*> pointers = OS_UTILS::ExecPointers(argv);
        const std::string& path = program.empty() ? argv[0] : program;
        if (posix_spawnp(&pid_, path.c_str(), &actions, nullptr, pointers.data(), environ) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        if (io.captureOutput) {
            close(out[1]);
            output_ = out[0];
            fcntl(output_, F_SETFL, O_NONBLOCK);
        }
        if (io.feedInput) {
            close(in[0]);
            Feed(in[1], io.input);
        }
    }
    ~ChildProcess()
    {
        if (output_ >= 0) close(output_);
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
    // Waits for the end like Wait, collecting the output and calling step() between checks
    // (to serve what the process is waiting for, such as X events).
    int Wait(const std::function<void()>& step,
             std::chrono::milliseconds limit = std::chrono::seconds(30))
    {
        if (pid_ <= 0) return -1;
        const auto deadline = std::chrono::steady_clock::now() + limit;
        int status = 0;
        while (waitpid(pid_, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) return -1;
            ReadOutput();
            if (step) step();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        reaped_ = true;
        ReadOutput();
        return status;
    }
    // Standard output read so far (captureOutput).
    const std::string& Output()
    {
        ReadOutput();
        return outputText_;
    }

private:
    // Writes the whole text and closes the pipe; a child that ends early only cuts it short.
    static void Feed(int fd, const std::string& text)
    {
        signal(SIGPIPE, SIG_IGN);
        for (size_t done = 0; done < text.size();) {
            const ssize_t n = write(fd, text.data() + done, text.size() - done);
            if (n <= 0) break;
            done += size_t(n);
        }
        close(fd);
    }
    void ReadOutput()
    {
        if (output_ < 0) return;
        char buffer[65536];
        ssize_t n;
        while ((n = read(output_, buffer, sizeof buffer)) > 0)
            outputText_.append(buffer, size_t(n));
    }

    pid_t pid_ = -1;
    bool reaped_ = false;
    int output_ = -1;
    std::string outputText_;
};

// A copy of the sleep program under another file name, so that the process has a unique
// name (at most 15 characters are seen by pgrep).
inline std::string CopyOfSleep(const std::string& folder, const std::string& name)
{
    std::string copy = folder + "/" + name;
    std::filesystem::copy_file("/bin/sleep", copy);
    return copy;
}
