/*
 * Fields are public so a test sets the name, units and flags, or reads back the window and
 * recording state it was given; listeners are called synchronously, inside the call that changed
 * the samples.
 */
#pragma once
// An IMetricBuffer that holds exactly the samples a test appends (oldest first) and tells its
// listeners like a real buffer: once per appended sample, and on Reset.
#include "views/IMetricBuffer.h"

#include <algorithm>
#include <cfloat>
#include <string>
#include <vector>

namespace test {

class FakeMetricBuffer : public IMetricBuffer {
public:
    explicit FakeMetricBuffer(std::wstring uri = L"metric.test") : uri_(std::move(uri)) {}

    // The value fills the first three sample fields and the fourth is 0, so min and max both equal
    // value.
    void Add(double value, double time) { Add(MetricSample{value, value, value, 0, time}); }
    void Add(const MetricSample& s)
    {
        samples.push_back(s);
        // Listeners run after the push, so one that reads Count or GetSample already sees the new
        // sample; a listener added twice hears it twice.
        for (IMetricBufferListener* l : listeners) l->OnSamplesAdded(1);
    }
    void Reset()
    {
        samples.clear();
        for (IMetricBufferListener* l : listeners) l->OnBufferReset();
    }

    uint32_t Count() const override { return static_cast<uint32_t>(samples.size()); }
    MetricSample GetSample(int32_t index) const override
    {
        // Counted before at(), so an out-of-range index still counts and then throws
        // std::out_of_range.
        ++reads;
        return samples.at(index);
    }
    double GetTimestamp(int32_t index) const override { return samples.at(index).time; }
    std::pair<double, double> GetMinMax(double from, double to) const override
    {
        // With no sample inside the bounds the pair stays (DBL_MAX, -DBL_MAX).
        std::pair<double, double> r(DBL_MAX, -DBL_MAX);
        for (const MetricSample& s : samples) {
            // Both bounds are inclusive: samples at times 1 and 5 with maxima 2 and 7 give 2 for
            // 0..3 and 7 for 1..5.
            if (s.time < from || s.time > to) continue;
            r.first = std::min(r.first, s.min);
            r.second = std::max(r.second, s.max);
        }
        return r;
    }
    std::wstring GetName() const override { return name; }
    std::wstring GetUri() const override { return uri_; }
    std::wstring GetUnits() const override { return units; }
    bool IsAvailable() const override { return available; }
    bool IsPublic() const override { return isPublic; }

    void SetTimeWindow(double seconds) override { window = seconds; }
    void SetRecording(bool on) override { recording = on; }
    void UpdateMetricInfo() override {}
    void AddListener(IMetricBufferListener* l) override
    {
        // Null is ignored; duplicates are kept.
        if (l) listeners.push_back(l);
    }
    void RemoveListener(IMetricBufferListener* l) override
    {
        // Only the first registration is removed.
        auto it = std::find(listeners.begin(), listeners.end(), l);
        if (it != listeners.end()) listeners.erase(it);
    }

    std::vector<MetricSample> samples;
    std::vector<IMetricBufferListener*> listeners;
    std::wstring name = L"Test metric";
    std::wstring units;
    bool available = true;
    bool isPublic = true;
    bool recording = true;
    double window = 20;
    mutable size_t reads = 0;  // GetSample calls, for the cost of a reader

private:
    std::wstring uri_;
};

}  // namespace test
