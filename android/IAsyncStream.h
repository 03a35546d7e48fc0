#pragma once
// A child process whose combined output the main thread reads, and whose standard input it
// writes, without ever blocking.
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Android {

class IAsyncStream {
public:
    // Start results.
    enum { kStarted = 1, kPipeFailed = 2, kForkFailed = 4 };
    // The exit code until the child has been reaped.
    static constexpr int kStillActive = 259;
    // Bytes taken by one Read call at most.
    static constexpr size_t kReadChunkBytes = 4096;

    // Runs argv[0] (searched on PATH when it has no "/") with the argument vector as given:
    // no shell sees any of it. The environment entries are added to the program's own.
    virtual int Start(const std::vector<std::string>& argv,
                      const std::map<std::string, std::string>& environment) = 0;
    // Appends what the child wrote since the last call, carriage returns removed; returns the
    // count read, 0 when the output ended while the child still runs, -1 when nothing was
    // available or the stream is closed.
    virtual int Read(std::vector<char>& output) = 0;
    // Writes what the pipe takes and removes it from the front of input.
    virtual int Write(std::vector<char>& input) = 0;
    // kStillActive until reaped, then 0 to 255, or -1 when a signal ended the child.
    virtual int GetExitCode() = 0;
    virtual bool IsOpen() = 0;
    virtual bool IsRunning(bool wait) = 0;
    virtual int GetPid() = 0;
    // Ends a child that overstayed its time limit (SIGKILL) and reaps it.
    virtual void Kill() = 0;
    virtual ~IAsyncStream() = default;
};

}  // namespace Android

// The factory the adb command queue creates its streams with; tests install a scripted one.
extern std::unique_ptr<Android::IAsyncStream> (*CreateAsyncStream)();
std::unique_ptr<Android::IAsyncStream> CreateConsoleApplication();
