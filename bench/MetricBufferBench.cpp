// Samples through the metric views' data core: ServerAPI hands three metrics' samples (in
// 1000-sample messages, a tick every 0.25 ms) to their MetricBuffers, which average them into
// 1 ms periods on the client; one line view model reads the first metric, and a stacked chain
// of three levels stacks all three. Reports samples/s, the time per million samples and the
// heap allocations made once the rings are built.
#include "tests/support/AllocationCounter.h"
#include "tests/support/MetricFeed.h"
#include "views/ActiveMetricsPool.h"
#include "views/MetricBuffer.h"
#include "views/MetricBufferStackVM.h"
#include "views/MetricBufferViewModel.h"

#include <benchmark/benchmark.h>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kSamplesPerMessage = 1000;
constexpr uint32_t kSamplesPerIteration = 1000000;
constexpr uint32_t kMetrics = 3;
constexpr uint64_t kTickNs = 250000;  // four samples of each metric per averaging period

void BM_MillionSamplesThroughBuffersAndViewModels(benchmark::State& state)
{
    const std::wstring uris[kMetrics] = {L"metric.gpu.load", L"metric.cpu.load", L"metric.dx.fps"};
    test::MetricFeed feed;
    std::vector<MetricInfo> metrics;
    for (const std::wstring& uri : uris) metrics.push_back(test::MetricFeed::Metric(uri));
    metrics[2].value1 = MetricBuffer::kAverageReciprocals;  // a frame rate's harmonic mean
    feed.Attach(metrics);
    feed.EnableClientAveraging();
    g_averagingInterval = 1.0;

    ActiveMetricsPool pool(&feed.api);
    std::shared_ptr<IMetricBuffer> buffers[kMetrics];
    for (uint32_t m = 0; m < kMetrics; ++m) buffers[m] = pool.GetBuffer(uris[m], L"");
    pool.SetTimeWindow(25.0);
    MetricBufferLineVM line(buffers[0]);
    MetricBufferStackVM bottom(buffers[0], nullptr);
    MetricBufferStackVM middle(buffers[1], &bottom);
    MetricBufferStackVM top(buffers[2], &middle);
    feed.api.OnSubscribedMetrics(feed.app.subscriptions);

    // The accepted list's order decides the wire index of each metric.
    uint32_t wireIndex[kMetrics];
    for (uint32_t m = 0; m < kMetrics; ++m) {
        wireIndex[m] = 0;
        while (feed.app.subscriptions[wireIndex[m]] != uris[m]) ++wireIndex[m];
    }
    std::vector<WireMetricSample> message(kSamplesPerMessage);
    uint64_t sample = 0;
    auto send = [&] {
        for (WireMetricSample& w : message) {
            const uint32_t m = sample % kMetrics;
            const double value = 10.0 + m + double(sample % 7);
            w = WireMetricSample{value, value - 1, value + 1, 1000000000ull + sample / 3 * kTickNs,
                                 wireIndex[m]};
            ++sample;
        }
        feed.api.OnMetricValues(message);
    };
    send();  // the first delivery builds ServerAPI's index of subscriptions

    size_t allocations = 0;
    for (auto _ : state) {
        const size_t before = HeapAllocationCount();
        for (uint32_t i = 0; i < kSamplesPerIteration / kSamplesPerMessage; ++i) send();
        allocations += HeapAllocationCount() - before;
    }
    const double iterations = static_cast<double>(state.iterations());
    state.SetItemsProcessed(state.iterations() * kSamplesPerIteration);
    state.counters["allocs/1M"] = static_cast<double>(allocations) / iterations;
    state.counters["stacked"] = top.Count();
    state.counters["pending"] = static_cast<double>(top.PendingCount());
    benchmark::DoNotOptimize(line.Count() + top.GetSample(int32_t(top.Count() - 1)).value);
}
BENCHMARK(BM_MillionSamplesThroughBuffersAndViewModels)->Unit(benchmark::kMillisecond);

// A buffer's ring alone, per sample: appending to a full ring, which drops its oldest (the
// steady state of a buffer), and filling a new ring to its length (once per buffer).
std::vector<MetricSample> RingSamples()
{
    std::vector<MetricSample> samples(MetricBuffer::kCapacity);
    for (size_t i = 0; i < samples.size(); ++i) {
        const double v = double(i % 97);
        samples[i] = MetricSample{v - 1, v + 1, v, 0, double(i) * 1e-3};
    }
    return samples;
}

void BM_RingAppendToFull(benchmark::State& state)
{
    const std::vector<MetricSample> samples = RingSamples();
    MetricSampleRing ring(MetricBuffer::kCapacity);
    for (const MetricSample& s : samples) ring.PushBack(s);
    for (auto _ : state) {
        for (const MetricSample& s : samples) ring.PushBack(s);
        benchmark::DoNotOptimize(ring.Back().value);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(samples.size()));
}
BENCHMARK(BM_RingAppendToFull)->Unit(benchmark::kMicrosecond);

void BM_RingFill(benchmark::State& state)
{
    const std::vector<MetricSample> samples = RingSamples();
    for (auto _ : state) {
        MetricSampleRing ring(MetricBuffer::kCapacity);
        for (const MetricSample& s : samples) ring.PushBack(s);
        benchmark::DoNotOptimize(ring.Back().value);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(samples.size()));
}
BENCHMARK(BM_RingFill)->Unit(benchmark::kMicrosecond);

}  // namespace
