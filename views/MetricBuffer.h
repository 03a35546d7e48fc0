#pragma once
// The recent history of one metric, shared by every view that shows it. ServerAPI hands it the
// metric's samples; while the server leaves averaging to the client, the buffer averages them
// into periods itself. Created and shared only by ActiveMetricsPool.
#include "ServerAPI/IMetricListener.h"
#include "ServerAPI/Subscription.h"
#include "views/IMetricBuffer.h"
#include "views/MetricSampleRing.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class ActiveMetricsPool;
class ServerAPI;

// The averaging period of client-side averaging in milliseconds (the setting
// server.averaging_interval, kept here by the main window).
extern double g_averagingInterval;

class MetricBuffer : public IMetricListener, public IMetricBuffer {
public:
    static constexpr size_t kCapacity = 10000;
    // Aggregation flags of a metric: average the reciprocals (a harmonic mean), and keep only
    // the latest value of a period instead of accumulating.
    static constexpr uint32_t kAverageReciprocals = 0x8;
    static constexpr uint32_t kLatestOnly = 0x10;

    MetricBuffer(ServerAPI* server, ActiveMetricsPool* owner, const std::wstring& uri,
                 const std::wstring& name, bool recording);
    ~MetricBuffer() override;
    MetricBuffer(const MetricBuffer&) = delete;
    MetricBuffer& operator=(const MetricBuffer&) = delete;

    // IMetricListener
    void OnMetricValue(const MetricSample& sample) override;
    void OnReset() override;

    // IMetricDataSource
    uint32_t Count() const override { return static_cast<uint32_t>(ring_.Count()); }
    MetricSample GetSample(int32_t index) const override { return ring_[index]; }
    double GetTimestamp(int32_t index) const override { return ring_[index].time; }
    std::pair<double, double> GetMinMax(double from, double to) const override
    {
        return MinMaxWithin(ring_, from, to);
    }
    std::wstring GetName() const override { return name_; }
    std::wstring GetUri() const override { return uri_; }
    std::wstring GetUnits() const override { return units_; }
    bool IsAvailable() const override;
    bool IsPublic() const override { return public_; }

    // IMetricBuffer
    void SetTimeWindow(double seconds) override { window_ = seconds; }
    void SetRecording(bool on) override;
    void UpdateMetricInfo() override;
    void AddListener(IMetricBufferListener* listener) override;
    void RemoveListener(IMetricBufferListener* listener) override;

private:
    bool Aggregate(const MetricSample& in, MetricSample& out);
    void StartPeriod(const MetricSample& in);
    double Contribution(double value) const;
    void Empty();

    ServerAPI* server_;
    ActiveMetricsPool* owner_;
    MetricSampleRing ring_{kCapacity};
    double window_ = 20.0;
    double recordingStart_ = 0;
    std::wstring name_;
    std::wstring uri_;
    uint32_t flags_ = 0;
    std::wstring units_;
    bool recording_;
    bool public_ = false;
    std::vector<IMetricBufferListener*> listeners_;

    // The period being averaged.
    double periodMin_ = 0;
    double periodMax_ = 0;
    double periodSum_ = 0;
    double periodBase_ = 0;
    double periodStart_ = 0;
    uint32_t periodCount_ = 0;
    int32_t listIndex_ = -1;  // in the server's metric list when last looked up
    bool restart_ = true;
    // Last: releasing it first unsubscribes, before anything the deliveries use goes.
    std::unique_ptr<Subscription> subscription_;
};
