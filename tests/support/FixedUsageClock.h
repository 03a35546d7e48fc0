#pragma once
// Fixes the clock of the usage-statistics hits at 2020-02-20 14:07:53 UTC for one scope, so
// that hit texts and event logs compare byte for byte.
#include "services/UsageStatsGA.h"

#include <ctime>

namespace test {

class FixedUsageClock {
public:
    static constexpr std::time_t kTime = 1582207673;

    FixedUsageClock() : previous_(g_usageClock.exchange(&Now)) {}
    ~FixedUsageClock() { g_usageClock = previous_; }
    FixedUsageClock(const FixedUsageClock&) = delete;
    FixedUsageClock& operator=(const FixedUsageClock&) = delete;

private:
    static std::time_t Now(std::time_t* time)
    {
        if (time) *time = kTime;
        return kTime;
    }

    std::time_t (*previous_)(std::time_t*);
};

}  // namespace test
