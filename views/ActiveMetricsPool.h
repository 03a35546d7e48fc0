#pragma once
// One MetricBuffer per metric URI, shared by every view of that metric. The pool never owns a
// buffer: views hold the shared pointers, and a buffer lives while one of them does. The pool
// fans the per-frame time window, the pause switch and metric-list changes out to the buffers,
// and must outlive every buffer it created.
#include "ServerAPI/IServerListener.h"
#include "ServerAPI/Subscription.h"
#include "views/IMetricBuffer.h"

#include <functional>
#include <map>
#include <memory>
#include <string>

class MetricBuffer;
class ServerAPI;

class ActiveMetricsPool : public IServerListener {
public:
    explicit ActiveMetricsPool(ServerAPI* server);
    ~ActiveMetricsPool() override;
    ActiveMetricsPool(const ActiveMetricsPool&) = delete;
    ActiveMetricsPool& operator=(const ActiveMetricsPool&) = delete;

    // The URI's live buffer, or a new one (recording as the pool is); name labels it until the
    // server's metric list names the metric.
    std::shared_ptr<IMetricBuffer> GetBuffer(const std::wstring& uri, const std::wstring& name);
    // Runs change, which creates and releases buffers, and tells the server the subscriptions
    // that result once, rather than once for every metric that came or went.
    void ChangeBuffers(const std::function<void()>& change);
    void SetTimeWindow(double seconds);
    void SetRecording(bool on);

    // IServerListener
    void OnMetricListChanged() override;
    void OnMetricSetChanged() override { OnMetricListChanged(); }

    // Called by a buffer's destructor: the entry goes only if it still refers to that buffer
    // (a buffer created meanwhile for the same URI keeps its entry).
    void OnBufferDestroyed(const std::wstring& uri, const MetricBuffer* buffer);

private:
    struct Entry {
        std::weak_ptr<MetricBuffer> buffer;
        const MetricBuffer* address;  // identifies the buffer once the weak reference expired
    };
    template <class F> void ForEachBuffer(F&& f);

    std::map<std::wstring, Entry> buffers_;
    ServerAPI* server_;
    std::unique_ptr<Subscription> subscription_;
    bool recording_ = true;
};
