#pragma once
// A stacked chart series: drawn on top of the series below it, so at every time where either
// series has a sample it holds the top of the series below (interpolated linearly between its
// samples) plus its own value, with that lower top as the sample's base. The models of one
// chart form a chain, bottom first; a change at one level ripples upwards.
#include "views/MetricBufferViewModel.h"
#include "views/MetricSampleRing.h"

class IMetricIterator;

class MetricBufferStackVM : public MetricBufferViewModel {
public:
    // The stacked points a level holds at first. A level holds a point at every time of the
    // levels below it too, so at times of their own it makes more points than the bottom: it
    // grows, kCapacity more for each series its times come from, while it would otherwise give
    // up a time the level below still holds, up to kMaxGrowth times kCapacity.
    static constexpr size_t kCapacity = 20000;
    static constexpr size_t kMaxGrowth = 8;

    // below: the model of the series under this one, or null for the bottom series. Takes in
    // every sample the buffer already holds.
    MetricBufferStackVM(std::shared_ptr<IMetricBuffer> buffer, MetricBufferStackVM* below);
    ~MetricBufferStackVM() override;

    uint32_t Count() const override { return static_cast<uint32_t>(ring_.Count()); }
    MetricSample GetSample(int32_t index) const override { return ring_[index]; }
    double GetTimestamp(int32_t index) const override { return ring_[index].time; }
    std::pair<double, double> GetMinMax(double from, double to) const override
    {
        return MinMaxWithin(ring_, from, to);
    }

    // count new samples of the own buffer; 0 when the series below changed.
    void OnSamplesAdded(int32_t count) override;
    void OnBufferReset() override;

    // Own samples waiting for the series below to reach them.
    size_t PendingCount() const { return pending_.Count() - FirstUnmerged(); }
    // The stacked points the level holds before it drops its oldest.
    size_t Capacity() const { return ring_.Capacity(); }

private:
    void StackBottom(uint32_t first, uint32_t last);
    void TakePending(uint32_t first, uint32_t last);
    size_t FirstUnmerged() const;
    bool Merge();
    bool Append(double top, double base, double time);
    bool KeepsLessThanBelow() const;
    void NotifyAbove();

    MetricBufferStackVM* below_;
    size_t maxCapacity_;
    MetricBufferStackVM* above_ = nullptr;
    MetricSampleRing ring_{kCapacity};
    // The own samples not stacked yet, after the newest one that is (which the next merge
    // interpolates from). Full: the oldest goes, so a series whose lower neighbour stopped
    // keeps only its latest samples.
    MetricSampleRing pending_{kCapacity};
};
