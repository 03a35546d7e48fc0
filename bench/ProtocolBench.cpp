// Decoding of sample batches (code 298, 1000 samples a message) into ServerAPI with one
// metric listener and one all-metrics listener attached. Reports samples/s and the heap
// allocations made per message.
#include "ServerAPI/WireBytes.h"
#include "server/ClientCommandInterceptor.h"
#include "server/ServerAPI.h"
#include "server/ServerCommandInterceptor.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/ServerMessageBuilder.h"

#include <benchmark/benchmark.h>
#include <vector>

namespace {

// Measures how fast ServerAPI decodes sample messages (code 298) arriving through a
// ClientCommandInterceptor, with one listener for a single metric and one for all metrics
// attached. Three setup frames go in first: a one-record list for metric.dx.frame_number, a 305
// message carrying 5 and 77, and a 293 list naming that metric. The timed loop then decodes one
// prebuilt 1000-sample message again and again.
constexpr uint32_t kSamplesPerMessage = 1000;

// Accepts and drops whatever the encoder hands it, so outgoing traffic costs nothing.
struct NullTransport : IConsumer {
    bool Consume(std::vector<uint8_t>&) override { return true; }
};

struct SumListener : IMetricListener {
    // The running sums feed DoNotOptimize at the end, so the work done for each delivered sample
    // cannot be dropped.
    void OnMetricValue(const MetricSample& s) override { sum += s.value + s.time; }
    double sum = 0;
};

struct BatchListener : IAllMetricsListener {
    void OnMetricValues(const MetricSample* s, const double* t, const uint32_t*,
                        uint32_t count) override
    {
        for (uint32_t i = 0; i < count; ++i) sum += s[i].max + t[i];
    }
    double sum = 0;
};

void BM_DecodeSampleBatches(benchmark::State& state)
{
    NullTransport transport;
    ServerCommandInterceptor encoder(&transport);
    ServerAPI api(0xFFFFFFFF);
    ClientCommandInterceptor decoder(&encoder, &api.GetClient());
    SumListener metric;
    BatchListener batch;
    auto metricSub = api.AddMetricListener(L"metric.dx.frame_number", &metric);
    auto batchSub = api.AddAllMetricsListener(&batch);
    api.SetServer(&encoder);

    auto feed = [&](std::vector<uint8_t> m) { decoder.Consume(m); };
    feed(TestWire::Message(291)
             .U32(1)
             .Record("metric.dx.frame_number", "Frame", "", "", 1, 0, 0, {})
             .U32(0)
             .Received());
    feed(TestWire::Message(305).U32(5).U32(77).Received());
    feed(TestWire::Message(293).U32(2).Str("other").Str("metric.dx.frame_number").Received());

    TestWire::Message samples(298);
    samples.U32(kSamplesPerMessage);
    for (uint32_t i = 0; i < kSamplesPerMessage; ++i) {
        samples.Sample(i, i - 1.0, i + 1.0, 1000000ull * i, 1);  // all for the listened metric
    }
    std::vector<uint8_t> message = samples.Received();

    // Counting starts only after the setup frames and the message are built. For example, 3000
    // allocations over 1000 iterations reports 3.
    const size_t allocationsBefore = HeapAllocationCount();
    for (auto _ : state) {
        // The decoder reads this header word as its read position, so each pass resets it before
        // decoding the same bytes again.
        Wire::StoreU32(message.data() + kMessageLengthOffset, 0);  // as the transport hands it
        decoder.Consume(message);
    }
    const double messages = static_cast<double>(state.iterations());
    state.SetItemsProcessed(state.iterations() * kSamplesPerMessage);
    state.counters["allocs/msg"] =
        static_cast<double>(HeapAllocationCount() - allocationsBefore) / messages;
    benchmark::DoNotOptimize(metric.sum + batch.sum);
}
BENCHMARK(BM_DecodeSampleBatches)->Unit(benchmark::kMicrosecond);

}  // namespace
