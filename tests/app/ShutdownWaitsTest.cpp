#include "app/ShutdownWaits.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

using Clock = ShutdownWaits::Clock;

// Work left running by one wait does not cut the others short: each still gets until its own
// deadline, and the result tells whether the process may end normally.
TEST(ShutdownWaitsTest, FinishRunsEveryWaitOnceUntilItsDeadline)
{
    ShutdownWaits waits;
    const Clock::time_point first = Clock::now() + std::chrono::seconds(1);
    const Clock::time_point second = first + std::chrono::seconds(1);
    std::vector<Clock::time_point> asked;
    waits.Add(first, [&](Clock::time_point deadline) {
        asked.push_back(deadline);
        return false;  // left running
    });
    waits.Add(second, [&](Clock::time_point deadline) {
        asked.push_back(deadline);
        return true;
    });
    EXPECT_FALSE(waits.Finish());
    EXPECT_EQ(asked, (std::vector<Clock::time_point>{first, second}));

    EXPECT_TRUE(waits.Finish()) << "finished waits are forgotten";
    EXPECT_EQ(asked.size(), 2u);
}

}  // namespace
