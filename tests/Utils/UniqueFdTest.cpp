/*
 * Checks that a UniqueFd closes its descriptor exactly once after ownership moves by construction
 * and by assignment, and that Reset closes the old descriptor.
 */
#include "Utils/UniqueFd.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <utility>

namespace {

// fcntl with F_GETFD returns -1 for a descriptor that is not open, so this checks whether a
// descriptor is open without reading or writing it.
bool IsOpen(int fd)
{
    return fcntl(fd, F_GETFD) != -1;
}

TEST(UniqueFd, ClosesWhatItOwnsOnceAndHandsItOnByMove)
{
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    // Only the read end is handed to UniqueFd, so the write end is closed here and plays no part
    // in the checks.
    close(ends[1]);
    const int fd = ends[0];
    {
        UniqueFd first(fd);
        UniqueFd second(std::move(first));
        EXPECT_EQ(first.Get(), -1);
        EXPECT_EQ(second.Get(), fd);
        UniqueFd third;
        third = std::move(second);
        EXPECT_EQ(third.Get(), fd);
        EXPECT_TRUE(IsOpen(fd));
    }
    EXPECT_FALSE(IsOpen(fd));
}

TEST(UniqueFd, ResetClosesTheOldDescriptor)
{
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    UniqueFd owned(ends[0]);
    owned.Reset(ends[1]);
    EXPECT_FALSE(IsOpen(ends[0]));
    EXPECT_EQ(owned.Get(), ends[1]);
    owned.Reset();
    EXPECT_FALSE(IsOpen(ends[1]));
    EXPECT_EQ(owned.Get(), -1);
}

}  // namespace
