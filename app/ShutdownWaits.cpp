/*
 * Collects timed waits under a mutex and runs them once in Finish, outside the lock, reporting
 * whether every one ended.
 */
#include "app/ShutdownWaits.h"

ShutdownWaits& ShutdownWaits::Process()
{
    static ShutdownWaits* const waits = new ShutdownWaits;
    return *waits;
}

void ShutdownWaits::Add(Clock::time_point deadline, Wait wait)
{
    std::lock_guard<std::mutex> lock(lock_);
    entries_.push_back({deadline, std::move(wait)});
}

bool ShutdownWaits::Finish()
{
    std::vector<Entry> entries;
    {
        std::lock_guard<std::mutex> lock(lock_);
        entries.swap(entries_);
    }
    bool ended = true;
    // With ended after the &&, every wait still runs even after an earlier one has failed.
    for (const Entry& entry : entries) ended = entry.wait(entry.deadline) && ended;
    return ended;
}
