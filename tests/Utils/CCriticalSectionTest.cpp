/*
 * Tests the recursive lock: its holder may lock again, and another thread gets in only after the
 * last matching unlock or scoped release. Contender makes one lock attempt on its own thread and
 * is joined when it goes out of scope, so each test releases every hold before its Contender is
 * destroyed.
 */
#include "Utils/CCriticalSection.h"

#include "tests/support/WaitUntil.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

namespace {

// Starts a thread that takes the lock once; reports whether it got it within the wait.
class Contender {
public:
    explicit Contender(ISyncObject& lock)
        : thread_([this, &lock] {
              lock.Lock();
              acquired_ = true;
              lock.Unlock();
          })
    {
    }
    ~Contender() { thread_.join(); }

    bool AcquiredWithin(std::chrono::milliseconds wait) const
    {
        // Polls until the flag is set or the wait runs out; the short waits show blocking, and the
        // long ones only bound a hang.
        return test::WaitUntil([this] { return acquired_.load(); }, wait);
    }

private:
    std::atomic<bool> acquired_{false};
    std::thread thread_;
};

TEST(CCriticalSectionTest, HolderRelocksAndOthersWaitForTheLastUnlock)
{
    CCriticalSection section;
    EXPECT_EQ(section.Lock(), 0);
    EXPECT_EQ(section.Lock(), 0);  // recursive: no deadlock
    Contender other(section);
    section.Unlock();
    EXPECT_FALSE(other.AcquiredWithin(std::chrono::milliseconds(50)));
    section.Unlock();
    EXPECT_TRUE(other.AcquiredWithin(std::chrono::seconds(30)));
}

TEST(CCriticalSectionTest, ScopedLockReleasesExactlyOnce)
{
    CCriticalSection section;
    section.Lock();
    {
        CScopedLock guard(section);
        // Release drops the guard's own level and leaves the outer Lock in place.
        guard.Release();
    }  // released already: the destructor must not unlock the outer hold
    {
        Contender other(section);
        EXPECT_FALSE(other.AcquiredWithin(std::chrono::milliseconds(50)));
        section.Unlock();
        EXPECT_TRUE(other.AcquiredWithin(std::chrono::seconds(30)));
    }
    {
        // The guard takes a free section; Release lets the waiting thread in before the guard
        // ends, and the Contender, declared later, is joined first.
        CScopedLock guard(section);
        Contender other(section);
        EXPECT_FALSE(other.AcquiredWithin(std::chrono::milliseconds(20)));
        guard.Release();
        EXPECT_TRUE(other.AcquiredWithin(std::chrono::seconds(30)));
    }
}

}  // namespace
