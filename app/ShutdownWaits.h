#pragma once
// What the end of the desktop program waits for: work that may wait for the network (the update
// checks, the usage thread, the usage hits being posted), handed over by its owner as it goes,
// each with the deadline of its shutdown. main runs the waits last, after the window has gone,
// so that the rest of the teardown goes on meanwhile; work still running at its deadline is
// left to the process end, which then skips the destruction of static objects.
#include <chrono>
#include <functional>
#include <mutex>
#include <vector>

class ShutdownWaits {
public:
    using Clock = std::chrono::steady_clock;
    // Waits for the work until the deadline at most; true when it has ended.
    using Wait = std::function<bool(Clock::time_point deadline)>;

    // The program's; never destroyed, as work left running may outlive every static object.
    static ShutdownWaits& Process();

    void Add(Clock::time_point deadline, Wait wait);
    // Runs the waits handed over so far in order, each until its deadline, and forgets them;
    // true when every one ended.
    bool Finish();

private:
    struct Entry {
        Clock::time_point deadline;
        Wait wait;
    };

    std::mutex lock_;
    std::vector<Entry> entries_;
};
