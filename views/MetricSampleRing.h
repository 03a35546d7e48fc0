#pragma once
// The sample history of a buffer or a stacked series.
#include "ServerAPI/ServerTypes.h"
#include "views/Ring.h"

#include <cfloat>
#include <utility>

using MetricSampleRing = Ring<MetricSample>;

// Lowest min and highest max of the samples stamped within [from, to]. Walks from the newest
// sample and stops at the first one older than from, so a short interval costs little.
inline std::pair<double, double> MinMaxWithin(const MetricSampleRing& ring, double from, double to)
{
    std::pair<double, double> result(DBL_MAX, -DBL_MAX);
    for (size_t i = ring.Count(); i-- > 0;) {
        const MetricSample& s = ring[i];
        if (s.time < from) break;
        if (s.time > to) continue;
        if (s.min < result.first) result.first = s.min;
        if (s.max > result.second) result.second = s.max;
    }
    return result;
}
