#include "views/MetricBufferStackVM.h"

#include "views/MetricIterator.h"

#include <algorithm>
#include <cmath>

namespace {

// Two sample times closer than this are one time.
constexpr double kSameTime = 1e-8;

// The value of the iterator's sequence at time t, on the line through its previous and current
// samples. Before the sequence's first sample the line is flat at that sample's value, and two
// samples at one time give the later value; at a sample's own time it is that sample's value.
double ValueAt(const IMetricIterator& it, double t)
{
    const MetricSample next = it.GetSample();
    if (!it.HasPrev() || std::abs(t - next.time) < kSameTime) return next.value;
    const MetricSample prev = it.GetPrevSample();
    if (std::abs(prev.time - next.time) < kSameTime) return next.value;
    const double slope = (prev.value - next.value) / (prev.time - next.time);
    return prev.value + slope * (t - prev.time);
}

}  // namespace

MetricBufferStackVM::MetricBufferStackVM(std::shared_ptr<IMetricBuffer> buffer,
                                         MetricBufferStackVM* below)
    : MetricBufferViewModel(std::move(buffer)),
      below_(below),
      maxCapacity_(below ? std::min(below->maxCapacity_ + kCapacity, kMaxGrowth * kCapacity)
                         : kCapacity)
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
    TakePending(first, last);
    if (Merge()) NotifyAbove();
}

void MetricBufferStackVM::StackBottom(uint32_t first, uint32_t last)
{
    for (uint32_t i = first; i < last; ++i) {
        const MetricSample s = buffer_->GetSample(static_cast<int32_t>(i));
        ring_.PushBack(MetricSample{s.value, s.value, s.value, 0, s.time});
    }
}

// Queues the new own samples that are later than every queued one. They wait even while the
// series below is too short to stack on: dropping them would lose the series' first points
// whenever it happens to be delivered ahead of the series below.
void MetricBufferStackVM::TakePending(uint32_t first, uint32_t last)
{
    for (uint32_t i = first; i < last; ++i) {
        const MetricSample s = buffer_->GetSample(static_cast<int32_t>(i));
        if (!pending_.Empty() && s.time <= pending_.Back().time) continue;
        pending_.PushBack(s);
    }
}

// The first queued own sample later than the newest stacked point; the one before it (when
// there is one) is the newest own sample already stacked.
size_t MetricBufferStackVM::FirstUnmerged() const
{
    if (ring_.Empty()) return 0;
    const double stacked = ring_.Back().time;
    size_t index = 0;
    while (index < pending_.Count() && pending_[index].time <= stacked) ++index;
    return index;
}

// Walks the series below (A) and the own samples (B) in time order from just after the newest
// stacked point, producing a point at every time of either while both have a sample at or
// after it: the series below at its own times too, so that its peaks don't show through the
// band above, whichever of the two series was delivered first. The first point of all is
// the series' own first sample. True when a point was added.
bool MetricBufferStackVM::Merge()
{
    const size_t unmerged = FirstUnmerged();
    if (unmerged == pending_.Count() || below_->Count() == 0) return false;
    const double after = ring_.Empty() ? pending_[0].time : ring_.Back().time;
    uint32_t start = below_->Count();
    while (start > 0 && below_->GetTimestamp(static_cast<int32_t>(start - 1)) > after) --start;

    // Both iterators keep the sample before their start, if any, to interpolate from.
    MetricDataSourceIterator a(*below_, start);
    MetricBufferIterator b(pending_, static_cast<uint32_t>(unmerged));
    bool added = false;
    while (a.IsValid() && b.IsValid()) {
        const bool fromBelow = a.GetTimestamp() <= b.GetTimestamp();
        IMetricIterator& current = fromBelow ? static_cast<IMetricIterator&>(a) : b;
        const IMetricIterator& other = fromBelow ? static_cast<IMetricIterator&>(b) : a;
        const double t = current.GetTimestamp();
        const double otherValue = ValueAt(other, t);
        const double value = current.GetSample().value;
        added |= Append(value + otherValue, fromBelow ? value : otherValue, t);
        current.Next();
    }
    const size_t next = FirstUnmerged();
    if (next > 1) pending_.PopFront(next - 1);
    return added;
}

bool MetricBufferStackVM::Append(double top, double base, double time)
{
    if (!ring_.Empty() && std::abs(ring_.Back().time - time) < kSameTime) return false;
    if (ring_.Count() == ring_.Capacity() && ring_.Capacity() < maxCapacity_ &&
        KeepsLessThanBelow()) {
        MetricSampleRing larger(std::min(ring_.Capacity() + kCapacity, maxCapacity_));
        for (size_t i = 0; i < ring_.Count(); ++i) larger.PushBack(ring_[i]);
        ring_ = std::move(larger);
    }
    ring_.PushBack(MetricSample{top, top, top, base, time});
    return true;
}

// Whether dropping the oldest point would leave this level shorter than the one below, which
// the chart draws it on.
bool MetricBufferStackVM::KeepsLessThanBelow() const
{
    return below_ && below_->Count() != 0 && ring_.Front().time >= below_->GetTimestamp(0);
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
