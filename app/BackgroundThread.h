#pragma once
// A thread of the application object that runs one function once. A thread waiting for a name
// server that does not answer cannot be stopped, so the owner may leave it running when the
// program ends: the function keeps whatever it uses alive itself (shared ownership), and the
// program then ends without destroying its static objects (ShutdownWaits).
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

class BackgroundThread final {
public:
    using Clock = std::chrono::steady_clock;

    // Starts at once; a thread that cannot be had never runs the body. The body must not throw.
    BackgroundThread(std::string name, std::function<void()> body);
    // Finishes the thread without a limit.
    ~BackgroundThread();
    BackgroundThread(const BackgroundThread&) = delete;
    BackgroundThread& operator=(const BackgroundThread&) = delete;

    bool IsFinished() const;
    // Waits until the deadline for the body to end, then joins it; a body still running then
    // is left to end on its own. True when it ended.
    bool Finish(Clock::time_point deadline);

    // Bodies that Finish left running and that have not ended yet, in the whole process.
    static int LeftRunning();

private:
    struct State;
    std::shared_ptr<State> state_;
    std::thread thread_;
};
