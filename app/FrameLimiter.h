#pragma once
// Keeps frames at least 1,000,000 / max_fps microseconds apart by sleeping after the swap.
#include <cstdint>

class FrameLimiter {
public:
    // The most frames a second the limiter honours; anything above (or a value that is not a
    // number) is clamped before it becomes an integer.
    static constexpr int kMaxFps = 1'000'000;

    // max_fps as the setting holds it; 0 or less means no limit. Read once: a change of the
    // setting takes effect at the next start.
    explicit FrameLimiter(double maxFps);

    static int ClampFps(double maxFps);
    int GetFps() const { return fps_; }
    uint64_t GetPeriodMicroseconds() const { return period_; }

    // Sleeps out the rest of the period since the end of the previous wait.
    void Wait();

private:
    int fps_;
    uint64_t period_;  // 0: no limit
    uint64_t lastWaitEnd_ = 0;
};
