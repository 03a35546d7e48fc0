#pragma once
#include "ServerAPI/ServerTypes.h"

#include <cstdint>

// Receiver of each batch of samples of all subscribed metrics. The arrays are parallel, count
// long and live only during the call; times are raw server nanoseconds, and indexes point
// into the accepted subscriptions but are not checked against them.
class IAllMetricsListener {
public:
    virtual ~IAllMetricsListener() = default;
    virtual void OnMetricValues(const MetricSample* samples, const double* timesNs,
                                const uint32_t* indexes, uint32_t count) = 0;
};
