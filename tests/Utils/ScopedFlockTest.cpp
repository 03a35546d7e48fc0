/*
 * Tests an flock guard that either opens and owns a descriptor for a path or borrows a given
 * descriptor or FILE stream. LockIsFree probes with a separate open, because a flock lock held
 * through one open file conflicts with another open of the same path. The tests check that
 * construction takes the lock and that Unlock, Close and destruction release it. A borrowed stream
 * must stay usable, and unusable targets must throw.
 */
#include "Utils/ScopedFlock.h"

#include "tests/support/TempDir.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdexcept>
#include <sys/file.h>
#include <unistd.h>

namespace {

// Whether another descriptor of the path could take the lock right now.
bool LockIsFree(const std::string& path)
{
    int fd = open(path.c_str(), O_RDONLY);
    bool free = flock(fd, LOCK_EX | LOCK_NB) == 0;
    close(fd);
    return free;
}

TEST(ScopedFlockTest, LockExcludesOtherDescriptorsUntilUnlocked)
{
    TempDir temp;
    // The temp folder itself is locked, so a directory path is accepted.
    OS_UTILS::ScopedFlock lock(temp.Path(), true);
    EXPECT_TRUE(lock.IsLocked());
    EXPECT_FALSE(LockIsFree(temp.Path()));
    // Locking again while the lock is already held still returns true.
    EXPECT_TRUE(lock.Lock());
    lock.Unlock();
    EXPECT_TRUE(LockIsFree(temp.Path()));
    EXPECT_TRUE(lock.Lock());
    lock.Close();  // closing the owned descriptor also releases the lock
    EXPECT_TRUE(LockIsFree(temp.Path()));
}

TEST(ScopedFlockTest, DestructionReleasesTheLock)
{
    TempDir temp;
    {
        OS_UTILS::ScopedFlock lock(temp.Path(), true);
        EXPECT_FALSE(LockIsFree(temp.Path()));
    }
    EXPECT_TRUE(LockIsFree(temp.Path()));
}

TEST(ScopedFlockTest, BorrowedDescriptorStaysOpen)
{
    TempDir temp;
    std::string path = temp.Write("f", "x");
    FILE* stream = fopen(path.c_str(), "r");
    ASSERT_NE(stream, nullptr);
    {
        OS_UTILS::ScopedFlock lock(stream, true);
        EXPECT_FALSE(LockIsFree(path));
    }
    EXPECT_TRUE(LockIsFree(path));
    // The stream still reads its first byte after the guard is gone, so the borrowed descriptor
    // was not closed.
    EXPECT_EQ(fgetc(stream), 'x');
    fclose(stream);
}

TEST(ScopedFlockTest, UnusableTargetsThrow)
{
    TempDir temp;
    auto message = [](auto&& make) {
        try {
            make();
        } catch (const std::runtime_error& e) {
            return std::string(e.what());
        }
        return std::string("no exception");
    };
    // A missing path, a negative descriptor and a null stream each throw runtime_error with the
    // text "Invalid argument".
    EXPECT_EQ(message([&] { OS_UTILS::ScopedFlock lock(temp.File("missing"), true); }),
              "Invalid argument");
    EXPECT_EQ(message([] { OS_UTILS::ScopedFlock lock(-1, false); }), "Invalid argument");
    EXPECT_EQ(message([] { OS_UTILS::ScopedFlock lock(static_cast<FILE*>(nullptr), false); }),
              "Invalid argument");
}

}  // namespace
