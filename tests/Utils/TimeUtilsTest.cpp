/*
 * Checks the conversion of a microsecond count into a timespec, a short sleep measured on the
 * monotonic clock, and the real-time clock compared with time().
 */
#include "Utils/TimeUtils.h"

#include <gtest/gtest.h>

namespace {

TEST(TimeUtilsTest, SleepRequestSplitsMicroseconds)
{
    struct Case {
        uint64_t microseconds;
        time_t seconds;
        long nanoseconds;
    } cases[] = {
        {0, 0, 0},       {1500000, 1, 500000000},        {999999, 0, 999999000},
        {1000000, 1, 0}, {5000000000000ull, 5000000, 0},  // beyond 32 bits
    };
    for (const Case& c : cases) {
        // Seconds are the quotient by 1,000,000 and nanoseconds the remainder times 1000, so
        // 1500000 us gives 1 s and 500000000 ns.
        timespec request = OS_UTILS::MicrosecondsToTimespec(c.microseconds);
        EXPECT_EQ(request.tv_sec, c.seconds) << c.microseconds << " us";
        EXPECT_EQ(request.tv_nsec, c.nanoseconds) << c.microseconds << " us";
    }
}

TEST(TimeUtilsTest, ClocksAndSleep)
{
    uint64_t before = OS_UTILS::GetMonotonicTimeNs();
    OS_UTILS::SleepMicroseconds(0);
    OS_UTILS::SleepMicroseconds(3000);
    uint64_t after = OS_UTILS::GetMonotonicTimeNs();
    // The sleep must last at least 3 ms; the 2 s bound only catches a sleep that is far off.
    EXPECT_GE(after - before, 3000000u);
    EXPECT_LT(after - before, 2000000000u);
    for (int i = 0; i < 1000; ++i) {
        uint64_t next = OS_UTILS::GetMonotonicTimeNs();
        ASSERT_GE(next, after);
        after = next;
    }

    timespec now{};
    EXPECT_EQ(OS_UTILS::GetRealTime(now), 0);
    EXPECT_LE(std::llabs(static_cast<long long>(now.tv_sec - time(nullptr))), 1);
}

}  // namespace
