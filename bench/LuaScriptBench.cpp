// Cost of the script paths that run per sample and per main-loop pass: a metric sample
// delivered to "on_metric" (protected call, new coroutine, new table) and a sleeping script
// thread woken by the async module's update.
#include "tests/support/LuaScriptHost.h"

#include <benchmark/benchmark.h>

namespace {

void BM_OnMetricDispatch(benchmark::State& state)
{
    LuaScriptHost host;
    host.Connect();
    host.Applications({{7, L"Game"}});
    host.CurrentApplication(7);
    host.Run("sum = 0 function on_metric(uri, s) sum = sum + s.value end subscribe({'m.a'})");
    host.server.GetClient().OnSubscribedMetrics({L"m.a"});
    const std::vector<WireMetricSample> batch(1000, WireMetricSample{1, 1, 1, 1000, 0});
    for (auto _ : state) host.server.GetClient().OnMetricValues(batch);
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(batch.size()));
}
BENCHMARK(BM_OnMetricDispatch);

void BM_SleepersWokenPerUpdate(benchmark::State& state)
{
    LuaScriptHost host;
    host.Run(
        "for i = 1, 1000 do async.thread(function() while true do async.sleep(0.01) end end) end");
    for (auto _ : state) host.Update(1.0);
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_SleepersWokenPerUpdate);

}  // namespace
