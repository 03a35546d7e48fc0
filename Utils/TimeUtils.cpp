/*
 * Reads the monotonic and real-time clocks with clock_gettime, and sleeps by turning microseconds
 * into the seconds-and-nanoseconds request that nanosleep takes.
 */
#include "Utils/TimeUtils.h"

namespace OS_UTILS {

uint64_t GetMonotonicTimeNs()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000000000ull + static_cast<uint64_t>(now.tv_nsec);
}

int GetRealTime(timespec& now)
{
    return clock_gettime(CLOCK_REALTIME, &now);
}

timespec MicrosecondsToTimespec(uint64_t microseconds)
{
    timespec request;
    request.tv_sec = static_cast<time_t>(microseconds / 1000000u);
    // The remainder is below 1000000, so times 1000 keeps tv_nsec under one second; for example,
    // 2500000 gives 2 s and 500000000 ns.
    request.tv_nsec = static_cast<long>(microseconds % 1000000u) * 1000;
    return request;
}

void SleepMicroseconds(uint64_t microseconds)
{
    if (microseconds == 0) return;
    timespec request = MicrosecondsToTimespec(microseconds);
    nanosleep(&request, nullptr);
}

}  // namespace OS_UTILS
