#include "views/MetricBuffer.h"

#include "server/ServerAPI.h"
#include "views/ActiveMetricsPool.h"

#include <algorithm>
#include <cfloat>

double g_averagingInterval = 1.0;

MetricBuffer::MetricBuffer(ServerAPI* server, ActiveMetricsPool* owner, const std::wstring& uri,
                           const std::wstring& name, bool recording)
    : server_(server),
      owner_(owner),
      name_(name),
      uri_(uri),
      recording_(recording)
{
    UpdateMetricInfo();
    subscription_ = server_->AddMetricListener(uri_, this);
}

MetricBuffer::~MetricBuffer()
{
    // Unsubscribing tells the server; the pool's entry goes after that call-out.
    subscription_.reset();
    if (owner_) owner_->OnBufferDestroyed(uri_, this);
}

// ---- storing -------------------------------------------------------------------------------

void MetricBuffer::OnMetricValue(const MetricSample& sample)
{
    if (!recording_ || !(sample.time >= recordingStart_)) return;
    MetricSample out;
    if (!Aggregate(sample, out)) return;
    // Expiry follows the arrival's time, not the output's (which may be a period earlier).
    while (!ring_.Empty() && sample.time - ring_.Front().time > window_) ring_.PopFront();
    ring_.PushBack(out);
    for (size_t i = 0; i < listeners_.size(); ++i) listeners_[i]->OnSamplesAdded(1);
}

double MetricBuffer::Contribution(double value) const
{
    if (!(flags_ & kAverageReciprocals)) return value;
    return value > 0 ? 1 / value : 0;
}

void MetricBuffer::StartPeriod(const MetricSample& in)
{
    periodMin_ = in.min;
    periodMax_ = in.max;
    periodBase_ = in.base;
    periodStart_ = in.time;
    periodSum_ = Contribution(in.value);
    periodCount_ = 1;
}

// One output per closed period: its mean (or harmonic mean) stamped with the period's start.
// The arrival that closes a period also opens the next one.
bool MetricBuffer::Aggregate(const MetricSample& in, MetricSample& out)
{
    if (!server_->NeedsClientAveraging()) {
        out = in;
        restart_ = true;
        return true;
    }
    const double period = g_averagingInterval / 1000;
    if (restart_) {
        restart_ = false;
        periodCount_ = (flags_ & kLatestOnly) ? 1 : 0;
        periodMin_ = DBL_MAX;
        periodMax_ = -DBL_MAX;
        periodSum_ = 0;
        periodStart_ = in.time;
    }
    const double v = Contribution(in.value);
    if (flags_ & kLatestOnly) {
        periodSum_ = v;
    } else {
        periodSum_ += v;
        ++periodCount_;
    }
    periodMin_ = std::min(periodMin_, in.min);
    periodMax_ = std::max(periodMax_, in.max);
    if (in.time - periodStart_ < period || periodCount_ == 0) return false;

    out.min = periodMin_;
    out.max = periodMax_;
    out.base = periodBase_;
    out.time = periodStart_;
    if (flags_ & kAverageReciprocals) {
        out.value = periodSum_ == 0 ? 0 : periodCount_ / periodSum_;
    } else {
        out.value = periodSum_ / periodCount_;
    }
    StartPeriod(in);
    return true;
}

// ---- resets and metric information ---------------------------------------------------------

void MetricBuffer::Empty()
{
    ring_.Clear();
    for (size_t i = 0; i < listeners_.size(); ++i) listeners_[i]->OnBufferReset();
}

void MetricBuffer::OnReset()
{
    Empty();
    // Averaging starts afresh too: a period left open would close with a stale start time.
    restart_ = true;
}

void MetricBuffer::UpdateMetricInfo()
{
    const int32_t index = server_->FindMetric(uri_);
    if (index == -1) {
        Empty();
        units_.clear();
        listIndex_ = -1;
        return;
    }
    // A metric that comes back starts with an empty history as well.
    if (listIndex_ == -1) Empty();
    MetricInfo info;
    server_->GetMetric(static_cast<uint32_t>(index), info);
    name_ = std::move(info.name);
    units_ = std::move(info.units);
    public_ = info.isPublic;
    flags_ = info.value1;
    listIndex_ = index;
}

bool MetricBuffer::IsAvailable() const
{
    return server_->FindMetric(uri_) != -1;
}

// ---- switches and listeners ----------------------------------------------------------------

void MetricBuffer::SetRecording(bool on)
{
    if (on == recording_) return;
    recording_ = on;
    recordingStart_ = on ? server_->GetLocalTime() : 0;
}

void MetricBuffer::AddListener(IMetricBufferListener* listener)
{
    if (listener) listeners_.push_back(listener);
}

void MetricBuffer::RemoveListener(IMetricBufferListener* listener)
{
    if (!listener) return;
    auto it = std::find(listeners_.begin(), listeners_.end(), listener);
    if (it != listeners_.end()) listeners_.erase(it);
}
