/*
 * Tests FrameLimiter, which turns a maximum frame rate and a display refresh rate into a whole fps
 * and a period in microseconds, and whose Wait paces a loop to that period. The table checks how
 * odd limits are clamped and how odd refresh rates fall back. The timing tests check that
 * successive waits end about one period apart, and that the fastest limit adds almost no delay.
 */
#include "app/FrameLimiter.h"

#include "Utils/TimeUtils.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace {

TEST(FrameLimiter, MaxFpsIsClampedBeforeItBecomesAnIntegerAndZeroIsTheRefreshRate)
{
    struct Case {
        double maxFps;
        double refreshHz;
        int fps;
        uint64_t period;
    };
    const double nan = std::nan(""), inf = std::numeric_limits<double>::infinity();
    // The period is 1,000,000 µs over the rate in use, rounded to nearest. For example, 59.9
    // truncates to 59 fps and gives 16,949. An fps of 0 uses the refresh rate instead, so 60 Hz
    // gives 16,667 and 59.94 Hz gives 16,683.
    const Case cases[] = {
        {0, 75, 0, 13'333},
        {-5, 75, 0, 13'333},
        {30, 75, 30, 33'333},
        {59.9, 75, 59, 16'949},
        {0.5, 75, 0, 13'333},
        {1e300, 75, FrameLimiter::kMaxFps, 1},
        {inf, 75, FrameLimiter::kMaxFps, 1},
        {-inf, 75, 0, 13'333},
        {nan, 75, 0, 13'333},
        {0, 60, 0, 16'667},
        {0, 59.94, 0, 16'683},
        {0, 144, 0, 6'944},
        // The display does not tell (or tells nonsense): 60 Hz.
        {0, 0, 0, 16'667},
        {0, -1, 0, 16'667},
        {0, 0.2, 0, 16'667},
        {0, nan, 0, 16'667},
        {0, inf, 0, 16'667},
        // A limit of the user's own holds whatever the display.
        {30, 144, 30, 33'333},
        {200, 60, 200, 5'000},
    };
    for (const Case& c : cases) {
        const FrameLimiter limiter(c.maxFps, c.refreshHz);
        EXPECT_EQ(limiter.GetFps(), c.fps) << "max_fps " << c.maxFps << " at " << c.refreshHz;
        EXPECT_EQ(limiter.GetPeriodMicroseconds(), c.period)
            << "max_fps " << c.maxFps << " at " << c.refreshHz << " Hz";
    }
}

TEST(FrameLimiter, ConsecutiveWaitsEndAPeriodApart)
{
    FrameLimiter limiter(30, 60);
    // This first wait only anchors the schedule, and spacing is measured from its end.
    limiter.Wait();
    uint64_t previous = OS_UTILS::NowMicroseconds();
    for (int i = 0; i < 3; ++i) {
        limiter.Wait();
        const uint64_t now = OS_UTILS::NowMicroseconds();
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
