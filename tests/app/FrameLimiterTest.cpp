#include "app/FrameLimiter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Utils/TimeUtils.h"

namespace {

TEST(FrameLimiter, MaxFpsIsClampedBeforeItBecomesAnInteger)
{
    struct Case {
        double maxFps;
        int fps;
        uint64_t period;
    };
    const Case cases[] = {
        {0, 0, 0},
        {-5, 0, 0},
        {30, 30, 33'333},
        {59.9, 59, 16'949},
        {0.5, 0, 0},
        {1e300, FrameLimiter::kMaxFps, 1},
        {std::numeric_limits<double>::infinity(), FrameLimiter::kMaxFps, 1},
        {-std::numeric_limits<double>::infinity(), 0, 0},
        {std::nan(""), 0, 0},
    };
    for (const Case& c : cases) {
        const FrameLimiter limiter(c.maxFps);
        EXPECT_EQ(limiter.GetFps(), c.fps) << c.maxFps;
        EXPECT_EQ(limiter.GetPeriodMicroseconds(), c.period) << c.maxFps;
    }
}

TEST(FrameLimiter, ConsecutiveWaitsEndAPeriodApart)
{
    FrameLimiter limiter(30);
    limiter.Wait();
    uint64_t previous = OS_UTILS::GetMonotonicTimeNs() / 1000;
    for (int i = 0; i < 3; ++i) {
        limiter.Wait();
        const uint64_t now = OS_UTILS::GetMonotonicTimeNs() / 1000;
        EXPECT_GE(now - previous, 33'333u - 1000u);  // the first reading lags the wait's end
        previous = now;
    }
}

TEST(FrameLimiter, WithoutALimitNothingWaits)
{
    FrameLimiter limiter(0);
    const uint64_t start = OS_UTILS::GetMonotonicTimeNs();
    for (int i = 0; i < 100; ++i) limiter.Wait();
    EXPECT_LT(OS_UTILS::GetMonotonicTimeNs() - start, 1'000'000'000u);
}

}  // namespace
