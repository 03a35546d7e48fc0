#pragma once
// Read access to the samples of one metric, oldest first, and what the views show of it.
#include "ServerAPI/ServerTypes.h"

#include <cstdint>
#include <string>
#include <utility>

class IMetricDataSource {
public:
    virtual uint32_t Count() const = 0;
    // 0 <= index < Count(): not checked.
    virtual MetricSample GetSample(int32_t index) const = 0;
    virtual double GetTimestamp(int32_t index) const = 0;
    // (lowest min, highest max) of the samples stamped within [from, to]; (DBL_MAX, -DBL_MAX)
    // when there are none.
    virtual std::pair<double, double> GetMinMax(double from, double to) const = 0;
    virtual std::wstring GetName() const = 0;
    virtual std::wstring GetUri() const = 0;
    virtual std::wstring GetUnits() const = 0;
    // The metric is in the server's current metric list.
    virtual bool IsAvailable() const = 0;
    virtual bool IsPublic() const = 0;

protected:
    ~IMetricDataSource() = default;
};
