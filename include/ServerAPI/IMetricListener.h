#pragma once
#include "ServerAPI/ServerTypes.h"

// Receiver of the samples of one metric.
class IMetricListener {
public:
    virtual ~IMetricListener() = default;
    virtual void OnMetricValue(const MetricSample& /*sample*/) {}
    // The metric's history is void (the profiled context was switched).
    virtual void OnReset() {}
};
