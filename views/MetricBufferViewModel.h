#pragma once
// A chart series: the samples a chart draws for one metric, placed between the metric's
// buffer and the chart. Derived models decide what the samples are (MetricBufferLineVM passes
// the buffer's through, MetricBufferStackVM stacks them on the series below).
#include "views/IMetricBuffer.h"

#include <memory>
#include <string>

class MetricBufferViewModel : public IMetricDataSource, public IMetricBufferListener {
public:
    explicit MetricBufferViewModel(std::shared_ptr<IMetricBuffer> buffer);
    virtual ~MetricBufferViewModel();
    MetricBufferViewModel(const MetricBufferViewModel&) = delete;
    MetricBufferViewModel& operator=(const MetricBufferViewModel&) = delete;

    std::wstring GetName() const override { return buffer_->GetName(); }
    std::wstring GetUri() const override { return buffer_->GetUri(); }
    std::wstring GetUnits() const override { return buffer_->GetUnits(); }
    bool IsAvailable() const override { return buffer_->IsAvailable(); }
    bool IsPublic() const override { return buffer_->IsPublic(); }

    const std::shared_ptr<IMetricBuffer>& GetBuffer() const { return buffer_; }

protected:
    const std::shared_ptr<IMetricBuffer> buffer_;
};

// Line mode: the buffer's own samples.
class MetricBufferLineVM : public MetricBufferViewModel {
public:
    explicit MetricBufferLineVM(std::shared_ptr<IMetricBuffer> buffer)
        : MetricBufferViewModel(std::move(buffer))
    {
    }

    uint32_t Count() const override { return buffer_->Count(); }
    MetricSample GetSample(int32_t index) const override { return buffer_->GetSample(index); }
    double GetTimestamp(int32_t index) const override { return buffer_->GetTimestamp(index); }
    std::pair<double, double> GetMinMax(double from, double to) const override
    {
        return buffer_->GetMinMax(from, to);
    }

    void OnSamplesAdded(int32_t) override {}
    void OnBufferReset() override {}
};
