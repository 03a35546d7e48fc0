// One rebuild of the side bar's metric list, as every metric-list or metric-set change runs it:
// a server list of N metrics in 3-level "/" groups of mixed letter case, with the default
// breakdown_metrics on and the 16 + 8 processor metrics that two of its entries fold. Reports
// the time per rebuild and per metric.
#include "tests/support/MetricFeed.h"
#include "views/ActiveMetricsPool.h"
#include "views/MetricListData.h"

#include <benchmark/benchmark.h>
#include <map>
#include <string>
#include <vector>

namespace {

std::vector<MetricInfo> ServerMetrics(int count)
{
    std::vector<MetricInfo> metrics;
    for (int i = 0; i < 16; ++i) {
        const std::wstring n = (i <= 9 ? L"0" : L"") + std::to_wstring(i);
        metrics.push_back(test::MetricFeed::Metric(L"metric.cpu.processor_" + n + L"_time"));
        if (i < 8)
            metrics.push_back(
                test::MetricFeed::Metric(L"metric.cpu.processor_" + n + L"_frequency"));
    }
    for (int i = static_cast<int>(metrics.size()); i < count; ++i) {
        MetricInfo m =
            test::MetricFeed::Metric(L"metric.bench." + std::to_wstring(i),
                                     L"Metric number " + std::to_wstring(i * 7919 % count));
        m.group = (i % 2 ? L"GPU/" : L"gpu/") + std::to_wstring(i % 12) + L"/Unit " +
                  std::to_wstring(i % 5);
        m.value2 = static_cast<uint32_t>(i % 9);
        metrics.push_back(m);
    }
    return metrics;
}

void BM_MetricListRebuild(benchmark::State& state)
{
    test::MetricFeed feed;
    feed.Attach(ServerMetrics(static_cast<int>(state.range(0))));
    ActiveMetricsPool pool(&feed.api);
    MetricListData data(&feed.api, &pool);
    data.SetBreakdownMetricsEnabled(true);
    for (auto _ : state) {
        data.OnMetricListChanged();
        benchmark::DoNotOptimize(data.GetRowCount());
    }
    state.counters["rows"] = data.GetRowCount();
    state.counters["per_metric"] =
        benchmark::Counter(double(state.iterations()) * double(state.range(0)),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_MetricListRebuild)->Arg(100)->Arg(1000)->Arg(5000)->Unit(benchmark::kMicrosecond);

}  // namespace
