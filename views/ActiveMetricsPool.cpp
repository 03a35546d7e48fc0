#include "views/ActiveMetricsPool.h"

#include "server/ServerAPI.h"
#include "views/MetricBuffer.h"

ActiveMetricsPool::ActiveMetricsPool(ServerAPI* server) : server_(server)
{
    subscription_ = server_->AddServerListener(this);
}

ActiveMetricsPool::~ActiveMetricsPool() = default;

std::shared_ptr<IMetricBuffer> ActiveMetricsPool::GetBuffer(const std::wstring& uri,
                                                            const std::wstring& name)
{
    auto it = buffers_.find(uri);
    if (it != buffers_.end()) {
        if (std::shared_ptr<MetricBuffer> live = it->second.buffer.lock()) return live;
    }
    // Absent, or its buffer is being destroyed: a new buffer takes the entry over.
    auto buffer = std::make_shared<MetricBuffer>(server_, this, uri, name, recording_);
    buffers_[uri] = Entry{buffer, buffer.get()};
    return buffer;
}

void ActiveMetricsPool::OnBufferDestroyed(const std::wstring& uri, const MetricBuffer* buffer)
{
    auto it = buffers_.find(uri);
    if (it != buffers_.end() && it->second.address == buffer) buffers_.erase(it);
}

// In key order. The walk steps past an entry before calling its buffer, and the reference it
// holds goes only after that, so a buffer that dies as the call ends erases an entry the walk
// has already left.
template <class F> void ActiveMetricsPool::ForEachBuffer(F&& f)
{
    for (auto it = buffers_.begin(); it != buffers_.end();) {
        std::shared_ptr<MetricBuffer> buffer = it->second.buffer.lock();
        ++it;
        if (buffer) f(*buffer);
    }
}

void ActiveMetricsPool::ChangeBuffers(const std::function<void()>& change)
{
    server_->ChangeSubscriptions(change);
}

void ActiveMetricsPool::SetTimeWindow(double seconds)
{
    ForEachBuffer([&](IMetricBuffer& b) { b.SetTimeWindow(seconds); });
}

void ActiveMetricsPool::SetRecording(bool on)
{
    if (on == recording_) return;
    ForEachBuffer([&](IMetricBuffer& b) { b.SetRecording(on); });
    recording_ = on;
}

void ActiveMetricsPool::OnMetricListChanged()
{
    ForEachBuffer([](IMetricBuffer& b) { b.UpdateMetricInfo(); });
}
