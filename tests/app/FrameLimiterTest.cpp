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
    // At a display of 75 Hz: a max_fps of 0 or less paces to it.
    const Case cases[] = {
        {0, 0, 13'333},
        {-5, 0, 13'333},
        {30, 30, 33'333},
        {59.9, 59, 16'949},
        {0.5, 0, 13'333},
        {1e300, FrameLimiter::kMaxFps, 1},
        {std::numeric_limits<double>::infinity(), FrameLimiter::kMaxFps, 1},
        {-std::numeric_limits<double>::infinity(), 0, 13'333},
        {std::nan(""), 0, 13'333},
    };
    for (const Case& c : cases) {
        const FrameLimiter limiter(c.maxFps, 75);
        EXPECT_EQ(limiter.GetFps(), c.fps) << c.maxFps;
        EXPECT_EQ(limiter.GetPeriodMicroseconds(), c.period) << c.maxFps;
    }
}

TEST(FrameLimiter, MaxFpsZeroIsTheDisplaysRefreshRateOr60)
{
    struct Case {
        double maxFps;
        double refreshHz;
        uint64_t period;
    };
    const Case cases[] = {
        {0, 60, 16'667},           {0, 59.94, 16'683},
        {0, 144, 6'944},           {0, 0, 16'667},  // the display does not tell
        {0, -1, 16'667},           {0, 0.2, 16'667},
        {0, std::nan(""), 16'667}, {0, std::numeric_limits<double>::infinity(), 16'667},
        {30, 144, 33'333},  // a limit of the user's own holds whatever the display
        {200, 60, 5'000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FrameLimiter(c.maxFps, c.refreshHz).GetPeriodMicroseconds(), c.period)
            << "max_fps " << c.maxFps << " at " << c.refreshHz << " Hz";
}

TEST(FrameLimiter, ConsecutiveWaitsEndAPeriodApart)
{
    FrameLimiter limiter(30, 60);
    limiter.Wait();
    uint64_t previous = OS_UTILS::GetMonotonicTimeNs() / 1000;
    for (int i = 0; i < 3; ++i) {
        limiter.Wait();
        const uint64_t now = OS_UTILS::GetMonotonicTimeNs() / 1000;
        EXPECT_GE(now - previous, 33'333u - 1000u);  // the first reading lags the wait's end
        previous = now;
    }
}

TEST(FrameLimiter, AFastLimitBarelyWaits)
{
    FrameLimiter limiter(FrameLimiter::kMaxFps, 60);
    const uint64_t start = OS_UTILS::GetMonotonicTimeNs();
    for (int i = 0; i < 100; ++i) limiter.Wait();
    EXPECT_LT(OS_UTILS::GetMonotonicTimeNs() - start, 1'000'000'000u);
}

}  // namespace
