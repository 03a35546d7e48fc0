#include "app/BackgroundThread.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <sys/prctl.h>
#include <system_error>

namespace {

// Trivially destroyed: threads left running may still count down while the process ends.
std::atomic<int> g_leftRunning{0};

}  // namespace

// Shared with the thread, which may outlive its BackgroundThread.
struct BackgroundThread::State {
    std::mutex lock;
    std::condition_variable ended;
    bool done = false;
    bool leftRunning = false;
};

BackgroundThread::BackgroundThread(std::string name, std::function<void()> body)
    : state_(std::make_shared<State>())
{
    try {
        thread_ = std::thread([state = state_, name = std::move(name), body = std::move(body)] {
            prctl(PR_SET_NAME, name.c_str(), 0, 0, 0);  // the kernel keeps 15 bytes
            body();
            std::lock_guard<std::mutex> lock(state->lock);
            state->done = true;
            if (state->leftRunning) --g_leftRunning;
            state->ended.notify_all();
        });
    } catch (const std::system_error&) {
        state_->done = true;
    }
}

BackgroundThread::~BackgroundThread()
{
    Finish(Clock::time_point::max());
}

bool BackgroundThread::IsFinished() const
{
    std::lock_guard<std::mutex> lock(state_->lock);
    return state_->done;
}

bool BackgroundThread::Finish(Clock::time_point deadline)
{
    if (!thread_.joinable()) return true;
    std::unique_lock<std::mutex> lock(state_->lock);
    const auto done = [this] { return state_->done; };
    // The largest time point is no deadline (and must not overflow a conversion).
    const bool ended = deadline == Clock::time_point::max()
                           ? (state_->ended.wait(lock, done), true)
                           : state_->ended.wait_until(lock, deadline, done);
    if (!ended) {
        state_->leftRunning = true;
        ++g_leftRunning;
        lock.unlock();
        thread_.detach();
        return false;
    }
    lock.unlock();
    thread_.join();
    return true;
}

int BackgroundThread::LeftRunning()
{
    return g_leftRunning;
}
