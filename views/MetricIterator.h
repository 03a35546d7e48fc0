/*
 * Two cursors share one interface and step by index through a sequence of samples: one reads any
 * data source through its accessors, the other reads a sample ring directly. The stacked series
 * merge walks one of each in time order, advancing whichever is earlier and reading the previous
 * sample to interpolate. Each starts at the caller's index, stays valid while that index is below
 * the count, and has a previous sample at every index above zero.
 */
#pragma once
// Cursors over a sequence of samples, with which the stacked series merge two sequences: a
// data source (the series below) or a ring of samples (a series' own unmerged samples).
#include "views/IMetricDataSource.h"
#include "views/MetricSampleRing.h"

#include <cstdint>

class IMetricIterator {
public:
    virtual double GetTimestamp() const = 0;
    virtual MetricSample GetSample() const = 0;
    virtual MetricSample GetNextSample() const = 0;
    // Only where HasPrev().
    virtual MetricSample GetPrevSample() const = 0;
    virtual void Next() = 0;
    virtual bool IsValid() const = 0;
    virtual bool HasPrev() const = 0;
    virtual bool IsSourceBacked() const = 0;
    uint32_t Index() const { return index_; }

protected:
    explicit IMetricIterator(uint32_t index) : index_(index) {}
    // Protected and non-virtual, so cursors are never deleted through this interface.
    ~IMetricIterator() = default;

    uint32_t index_;
};

class MetricDataSourceIterator final : public IMetricIterator {
public:
    MetricDataSourceIterator(const IMetricDataSource& source, uint32_t index)
        : IMetricIterator(index),
          source_(source)
    {
    }

    double GetTimestamp() const override { return source_.GetTimestamp(At(0)); }
    MetricSample GetSample() const override { return source_.GetSample(At(0)); }
    MetricSample GetNextSample() const override { return source_.GetSample(At(1)); }
    MetricSample GetPrevSample() const override { return source_.GetSample(At(-1)); }
    void Next() override { ++index_; }
    bool IsValid() const override { return index_ < source_.Count(); }
    bool HasPrev() const override { return index_ != 0; }
    bool IsSourceBacked() const override { return true; }

private:
    // At(-1) at index 0 gives -1, which is why GetPrevSample needs HasPrev().
    int32_t At(int32_t offset) const { return static_cast<int32_t>(index_) + offset; }

    const IMetricDataSource& source_;
};

class MetricBufferIterator final : public IMetricIterator {
public:
    MetricBufferIterator(const MetricSampleRing& samples, uint32_t index)
        : IMetricIterator(index),
          samples_(samples)
    {
    }

    double GetTimestamp() const override { return samples_[index_].time; }
    MetricSample GetSample() const override { return samples_[index_]; }
    MetricSample GetNextSample() const override { return samples_[index_ + 1]; }
    MetricSample GetPrevSample() const override { return samples_[index_ - 1]; }
    void Next() override { ++index_; }
    bool IsValid() const override { return index_ < samples_.Count(); }
    bool HasPrev() const override { return index_ != 0; }
    bool IsSourceBacked() const override { return false; }

private:
    // The ring is referenced, not copied: it must outlive the cursor, and popping its front shifts
    // samples under the index.
    const MetricSampleRing& samples_;
};
