#include "views/MetricBufferStackVM.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "views/MetricIterator.h"

namespace {

// Two sample times closer than this are one time.
constexpr double kSameTime = 1e-8;

// The value of the iterator's sequence at time t, on the line through its previous and current
// samples. Before the sequence's first sample the line is flat at that sample's value, and two
// samples at one time give the later value.
double ValueAt(const IMetricIterator& it, double t)
{
    const MetricSample next = it.GetSample();
    if (!it.HasPrev()) return next.value;
    const MetricSample prev = it.GetPrevSample();
    if (std::abs(prev.time - next.time) < kSameTime) return next.value;
    const double slope = (prev.value - next.value) / (prev.time - next.time);
    return prev.value + slope * (t - prev.time);
}

}  // namespace

MetricBufferStackVM::MetricBufferStackVM(std::shared_ptr<IMetricBuffer> buffer,
                                         MetricBufferStackVM* below)
    : MetricBufferViewModel(std::move(buffer)),
      below_(below)
{
    if (below_) below_->above_ = this;
    OnSamplesAdded(static_cast<int32_t>(buffer_->Count()));
}

// A chart drops its whole chain at once; should one model go alone, its neighbours must not
// keep its address.
MetricBufferStackVM::~MetricBufferStackVM()
{
    if (below_ && below_->above_ == this) below_->above_ = nullptr;
    if (above_ && above_->below_ == this) above_->below_ = nullptr;
}

void MetricBufferStackVM::OnSamplesAdded(int32_t count)
{
    const uint32_t last = buffer_->Count();
    const uint32_t first = last - std::min(static_cast<uint32_t>(std::max(count, 0)), last);
    if (!below_) {
        if (count == 0) return;
        StackBottom(first, last);
        NotifyAbove();
        return;
    }
    if (below_->Count() < 2) {
        NotifyAbove();
        return;
    }
    double earliest = DBL_MAX;
    if (count == 0) {
        if (pending_.Empty()) return;
        earliest = pending_.Front().time;
    } else if (!TakePending(first, last, earliest)) {
        return;
    }
    Merge(earliest);
    NotifyAbove();
}

void MetricBufferStackVM::StackBottom(uint32_t first, uint32_t last)
{
    for (uint32_t i = first; i < last; ++i) {
        const MetricSample s = buffer_->GetSample(static_cast<int32_t>(i));
        ring_.PushBack(MetricSample{s.value, s.value, s.value, 0, s.time});
    }
}

// Queues the new own samples that are later than every queued one; earliest becomes the
// earliest time queued. False when nothing waits.
bool MetricBufferStackVM::TakePending(uint32_t first, uint32_t last, double& earliest)
{
    for (uint32_t i = first; i < last; ++i) {
        const MetricSample s = buffer_->GetSample(static_cast<int32_t>(i));
        if (!pending_.Empty() && s.time <= pending_.Back().time) continue;
        pending_.PushBack(s);
        earliest = std::min(earliest, s.time);
    }
    return !pending_.Empty();
}

// Walks the series below (A) and the waiting own samples (B) in time order from the newest
// lower sample at or before `earliest`, producing a stacked point at every time of either.
void MetricBufferStackVM::Merge(double earliest)
{
    uint32_t start = below_->Count() - 1;
    while (start > 0 && below_->GetTimestamp(static_cast<int32_t>(start)) > earliest) --start;

    MetricDataSourceIterator a(*below_, start);
    MetricBufferIterator b(pending_, 0);
    // The lower sample at the start only anchors the interpolation: its point exists already.
    bool skipFirst = true;
    while (a.IsValid() && b.IsValid()) {
        const bool fromBelow = a.GetTimestamp() <= b.GetTimestamp();
        if (fromBelow && skipFirst) {
            a.Next();
            skipFirst = false;
            continue;
        }
        IMetricIterator& current = fromBelow ? static_cast<IMetricIterator&>(a) : b;
        const IMetricIterator& other = fromBelow ? static_cast<IMetricIterator&>(b) : a;
        const double t = current.GetTimestamp();
        const double otherValue = ValueAt(other, t);
        const double value = current.GetSample().value;
        if (fromBelow) {
            Append(value + otherValue, value, t);
        } else {
            Append(value + otherValue, otherValue, t);
        }
        current.Next();
    }
    pending_.PopFront(b.Index());
}

void MetricBufferStackVM::Append(double top, double base, double time)
{
    if (!ring_.Empty() && std::abs(ring_.Back().time - time) < kSameTime) return;
    ring_.PushBack(MetricSample{top, top, top, base, time});
}

void MetricBufferStackVM::NotifyAbove()
{
    if (above_) above_->OnSamplesAdded(0);
}

void MetricBufferStackVM::OnBufferReset()
{
    ring_.Clear();
    pending_.Clear();
    if (above_) above_->OnBufferReset();
}
