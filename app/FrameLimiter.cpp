/*
 * Turns max_fps into a whole number of microseconds between frames, and sleeps out what is left of
 * that period at each wait.
 */
#include "app/FrameLimiter.h"

#include "Utils/TimeUtils.h"

namespace {

uint64_t PeriodMicroseconds(int fps, double refreshHz)
{
    // Integer division: 60 gives 16666.
    if (fps > 0) return 1'000'000u / static_cast<uint64_t>(fps);
    // Rates below 1 Hz are no display's.
    const double hz = refreshHz >= 1 && refreshHz <= FrameLimiter::kMaxFps
                          ? refreshHz
                          : FrameLimiter::kDefaultRefreshHz;
    // Rounded to the nearest microsecond: 59.94 Hz gives 16683. A NaN or 0 Hz fails both tests and
    // falls back to 60 Hz, which gives 16667.
    return static_cast<uint64_t>(1'000'000.0 / hz + 0.5);
}

}  // namespace

FrameLimiter::FrameLimiter(double maxFps, double refreshHz)
    : fps_(ClampFps(maxFps)),
      period_(PeriodMicroseconds(fps_, refreshHz))
{
}

int FrameLimiter::ClampFps(double maxFps)
{
    if (!(maxFps > 0)) return 0;  // also NaN
    if (maxFps >= kMaxFps) return kMaxFps;
    // Truncates: 2.9 becomes 2.
    return static_cast<int>(maxFps);
}

void FrameLimiter::Wait()
{
    const uint64_t now = OS_UTILS::NowMicroseconds();
    const uint64_t since = now - lastWaitEnd_;
    if (since < period_) OS_UTILS::SleepMicroseconds(period_ - since);
    lastWaitEnd_ = OS_UTILS::NowMicroseconds();
}
