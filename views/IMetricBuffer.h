#pragma once
// The history of one metric as its views share it (see MetricBuffer), and its observers.
#include "views/IMetricDataSource.h"

#include <cstdint>

class IMetricBufferListener {
public:
    // count samples were appended at the newest end.
    virtual void OnSamplesAdded(int32_t count) = 0;
    // The buffer was emptied.
    virtual void OnBufferReset() = 0;

protected:
    ~IMetricBufferListener() = default;
};

class IMetricBuffer : public IMetricDataSource {
public:
    virtual ~IMetricBuffer() = default;
    // Samples older than this before the newest arrival are dropped when the next one arrives.
    virtual void SetTimeWindow(double seconds) = 0;
    virtual void SetRecording(bool on) = 0;
    // Takes name, units and flags afresh from the server's metric list.
    virtual void UpdateMetricInfo() = 0;
    // Null is ignored; listeners are not owned and remove themselves before they go.
    virtual void AddListener(IMetricBufferListener* listener) = 0;
    virtual void RemoveListener(IMetricBufferListener* listener) = 0;
};
