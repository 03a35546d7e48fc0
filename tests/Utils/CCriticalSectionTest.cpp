#include "Utils/CCriticalSection.h"

#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

// Starts a thread that takes the lock once; reports whether it got it within the wait.
class Contender {
public:
    explicit Contender(ISyncObject& lock)
        : m_thread([this, &lock] {
              lock.Lock();
              m_acquired = true;
              lock.Unlock();
          })
    {
    }
    ~Contender() { m_thread.join(); }

    bool AcquiredWithin(std::chrono::milliseconds wait) const
    {
        return test::WaitUntil([this] { return m_acquired.load(); }, wait);
    }

private:
    std::atomic<bool> m_acquired{false};
    std::thread m_thread;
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
    EXPECT_TRUE(other.AcquiredWithin(std::chrono::seconds(5)));
}

TEST(CCriticalSectionTest, ScopedLockReleasesExactlyOnce)
{
    CCriticalSection section;
    section.Lock();
    {
        CScopedLock guard(section);
        guard.Release();
    }  // released already: the destructor must not unlock the outer hold
    {
        Contender other(section);
        EXPECT_FALSE(other.AcquiredWithin(std::chrono::milliseconds(50)));
        section.Unlock();
        EXPECT_TRUE(other.AcquiredWithin(std::chrono::seconds(5)));
    }
    {
        CScopedLock guard(section);
        Contender other(section);
        EXPECT_FALSE(other.AcquiredWithin(std::chrono::milliseconds(20)));
        guard.Release();
        EXPECT_TRUE(other.AcquiredWithin(std::chrono::seconds(5)));
    }
}

}  // namespace
