#pragma once
// The child process stream: fork and exec with an argument vector, two pipes whose parent
// ends are non-blocking, and a reap without waiting on every poll. A stream dropped while its
// child still runs leaves the child to a process-wide list, reaped without waiting whenever
// any stream starts or reads and whenever the adb command queue updates.
#include "Utils/UniqueFd.h"
#include "android/IAsyncStream.h"

class ConsoleApplication final : public Android::IAsyncStream {
public:
    ConsoleApplication();
    ~ConsoleApplication() override;
    ConsoleApplication(const ConsoleApplication&) = delete;
    ConsoleApplication& operator=(const ConsoleApplication&) = delete;

    int Start(const std::vector<std::string>& argv,
              const std::map<std::string, std::string>& environment) override;
    int Read(std::vector<char>& output) override;
    int Write(std::vector<char>& input) override;
    int GetExitCode() override { return exitCode_; }
    bool IsOpen() override;
    bool IsRunning(bool wait) override;
    int GetPid() override { return pid_; }
    void Kill() override;

    // Reaps, without waiting, the children of dropped streams that have ended since.
    static void ReapDropped();
    // Kills (SIGKILL) every child that a stream started and that has not been reaped, running
    // or dropped, and reaps them, waiting two seconds at most. Async-signal-safe: a program
    // calls it on its way out, so that a hung adb does not outlive it.
    static void EndStartedChildren();
    // Makes SIGHUP, SIGINT, SIGQUIT, SIGPIPE and SIGTERM end the started children first; the
    // signal then ends the program as before. Signals ignored at the call stay ignored.
    static void EndChildrenOnTerminationSignals();

private:
    UniqueFd output_;  // read end of the child's standard output and standard error
    UniqueFd input_;   // write end of the child's standard input
    int exitCode_ = kStillActive;
    int pid_ = -1;
    std::vector<char> readBuffer_;
    size_t cleanBytes_ = 0;  // leading bytes of the caller's vector known to hold no CR
    bool open_ = true;
    bool running_ = false;
};
