#include "app/FrameLimiter.h"

#include "Utils/TimeUtils.h"

namespace {

uint64_t NowMicroseconds()
{
    return OS_UTILS::GetMonotonicTimeNs() / 1000;
}

}  // namespace

FrameLimiter::FrameLimiter(double maxFps)
    : fps_(ClampFps(maxFps)),
      period_(fps_ > 0 ? 1'000'000u / static_cast<uint64_t>(fps_) : 0)
{
}

int FrameLimiter::ClampFps(double maxFps)
{
    if (!(maxFps > 0)) return 0;  // also NaN
    if (maxFps >= kMaxFps) return kMaxFps;
    return static_cast<int>(maxFps);
}

void FrameLimiter::Wait()
{
    if (period_ == 0) return;
    const uint64_t now = NowMicroseconds();
    const uint64_t since = now - lastWaitEnd_;
    if (since < period_) OS_UTILS::SleepMicroseconds(period_ - since);
    lastWaitEnd_ = NowMicroseconds();
}
