#pragma once
// A server process of a test, started from an argument vector in a process group of its own:
// its port is read from the line of standard output that announces it, and it is always
// killed, with everything it started, and reaped at the end.
#include "Utils/ProcessUtils.h"

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

// The interpreter of the Python test doubles: the build's own, found when it was configured (a
// version manager's shim in front of python3 costs seconds a start on a loaded machine, and the
// tests start doubles hundreds of times), else python3 from PATH.
#ifdef VEXA_PYTHON
inline constexpr const char* kTestPython = VEXA_PYTHON;
#else
inline constexpr const char* kTestPython = "python3";
#endif

class ListeningProcess {
public:
    enum class Errors { Shown, Discarded };

    // argv[0] is looked up on PATH. portMarker: the text in front of the port number at the
    // start of the announcing line ("PORT ", "ACCEPT 127.0.0.1:").
    ListeningProcess(const std::vector<std::string>& argv, const std::string& portMarker,
                     Errors errors = Errors::Shown)
    {
        std::vector<char*> pointers = OS_UTILS::ExecPointers(argv);
        int out[2];
        if (pipe2(out, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        if (errors == Errors::Discarded)
            posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attributes, 0);
        if (posix_spawnp(&pid_, argv[0].c_str(), &actions, &attributes, pointers.data(), environ) !=
            0)
            pid_ = -1;
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        stdout_ = out[0];
        if (pid_ > 0) port_ = ReadPort(portMarker);
    }
    ~ListeningProcess()
    {
        if (stdout_ >= 0) close(stdout_);
        if (pid_ <= 0) return;
        kill(-pid_, SIGKILL);
        if (!reaped_) waitpid(pid_, nullptr, 0);
    }
    ListeningProcess(const ListeningProcess&) = delete;
    ListeningProcess& operator=(const ListeningProcess&) = delete;

    int Port() const { return port_; }  // 0 when the process did not announce one
    pid_t Pid() const { return pid_; }
    // True once the process has ended by itself within the limit.
    bool WaitForExit(std::chrono::milliseconds limit)
    {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!reaped_ && pid_ > 0) {
            if (waitpid(pid_, nullptr, WNOHANG) == pid_) reaped_ = true;
            if (reaped_ || std::chrono::steady_clock::now() > deadline) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return reaped_;
    }

private:
    int ReadPort(const std::string& marker)
    {
        std::string output;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < deadline) {
            for (size_t start = 0, end; (end = output.find('\n', start)) != std::string::npos;
                 start = end + 1) {
                if (output.compare(start, marker.size(), marker) == 0)
                    return std::atoi(output.c_str() + start + marker.size());
            }
            pollfd p{stdout_, POLLIN, 0};
            if (poll(&p, 1, 100) <= 0) continue;
            char buffer[256];
            const ssize_t n = read(stdout_, buffer, sizeof buffer);
            if (n <= 0) break;
            output.append(buffer, size_t(n));
        }
        return 0;
    }

    pid_t pid_ = -1;
    int stdout_ = -1;
    int port_ = 0;
    bool reaped_ = false;
};
