#pragma once
// The program's clocks and its sleep.
#include <cstdint>
#include <ctime>

namespace OS_UTILS {

// Nanoseconds of the monotonic clock; only differences mean anything.
uint64_t GetMonotonicTimeNs();

// Microseconds of the same clock.
inline uint64_t NowMicroseconds()
{
    return GetMonotonicTimeNs() / 1000;
}

// Reads the real-time clock (for absolute deadlines of timed waits); 0 or -1.
int GetRealTime(timespec& now);

// One sleep, not resumed when a signal cuts it short; 0 returns at once.
void SleepMicroseconds(uint64_t microseconds);

// The request SleepMicroseconds makes for a count of microseconds.
timespec MicrosecondsToTimespec(uint64_t microseconds);

}  // namespace OS_UTILS
