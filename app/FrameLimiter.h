#pragma once
// Keeps frames at least one period apart by sleeping after the swap: 1,000,000 / max_fps
// microseconds, or with max_fps 0 the display's refresh period.
#include <cstdint>

class FrameLimiter {
public:
    // The most frames a second the limiter honours; anything above (or a value that is not a
    // number) is clamped before it becomes an integer.
    static constexpr int kMaxFps = 1'000'000;
    // The refresh rate assumed where the display does not tell its own.
    static constexpr double kDefaultRefreshHz = 60;

    // max_fps as the setting holds it, read once: a change of the setting takes effect at the
    // next start. 0 or less paces frames to refreshHz (kDefaultRefreshHz when that is not a
    // positive number): where the buffer swap returns without waiting for the display (software
    // GL, virtual machines, remote X) frames beyond the refresh rate are never seen and would
    // only burn the processor, and where the swap waits the frames are that far apart anyway.
    FrameLimiter(double maxFps, double refreshHz);

    static int ClampFps(double maxFps);
    int GetFps() const { return fps_; }
    uint64_t GetPeriodMicroseconds() const { return period_; }

    // Sleeps out the rest of the period since the end of the previous wait.
    void Wait();

private:
    int fps_;
    uint64_t period_;
    uint64_t lastWaitEnd_ = 0;
};
