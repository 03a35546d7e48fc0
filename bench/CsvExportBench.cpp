// Sampled-mode CSV export: rows per second for 1, 16 and 128 columns, each row flushed to a file,
// next to plain fwrite + fflush of the same bytes.
#include "server/ExporterCSV.h"
#include "server/ServerAPI.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/FakeServerApp.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Overrides nothing; it only gives AddMetricListener a listener to register.
class NoOpListener : public IMetricListener {};

std::string BenchFile()
{
    // The pid in the name keeps runs started at the same time from writing to one file.
    return "/tmp/vexa_bench_" + std::to_string(getpid()) + ".csv";
}

// A server with `columns` public metrics, all subscribed and accepted, and the exporter started
// in sampled mode; the first batch activates the export.
struct SampledExport {
    explicit SampledExport(uint32_t columns) : server(0xFFFFFFFF)
    {
        std::vector<MetricInfo> metrics(columns);
        for (uint32_t i = 0; i < columns; ++i) {
            metrics[i].uri = L"metric.bench." + std::to_wstring(i);
            metrics[i].name = L"Bench metric " + std::to_wstring(i);
            metrics[i].units = L"ms";
            metrics[i].isPublic = true;
            metrics[i].receiving = true;
        }
        std::map<uint32_t, std::string> sets;
        // Runs the server's steps in order: connection, metric list, current application,
        // subscriptions, and then the subscription list that the fake app collected.
        server.SetServer(&connection);
        server.OnMetricList(metrics, sets);
        server.OnCurrentApplication(1, 100, &app);
        for (uint32_t i = 0; i < columns; ++i)
            subscriptions.push_back(
                server.AddMetricListener(L"metric.bench." + std::to_wstring(i), &listener));
        server.OnSubscribedMetrics(app.subscriptions);

        samples.resize(columns);
        times.assign(columns, 0);
        indexes.resize(columns);
        for (uint32_t i = 0; i < columns; ++i) {
            samples[i] = MetricSample{0, 0, 0, 0, 0};
            // Indexes run 0 to columns-1, so each sample goes to its own column; the first batch
            // is all zeros.
            indexes[i] = i;
        }
        exporter.Start(BenchFile(), false, false, true);
        exporter.OnMetricValues(samples.data(), times.data(), indexes.data(), columns);
    }
    ~SampledExport()
    {
        // Stops the export before the file is removed, whether or not it is still running.
        exporter.StopIfRunning();
        std::remove(BenchFile().c_str());
    }

    FakeServer connection;
    FakeServerApp app;
    NoOpListener listener;
    ServerAPI server;
    // Kept for the object's lifetime so that the metrics stay subscribed while rows are written.
    std::vector<std::unique_ptr<Subscription>> subscriptions;
    ExporterCSV exporter{server};
    std::vector<MetricSample> samples;
    std::vector<double> times;
    std::vector<uint32_t> indexes;
};

void BM_SampledExportRows(benchmark::State& state)
{
    const uint32_t columns = static_cast<uint32_t>(state.range(0));
    SampledExport run(columns);
    // Times step by 16.6e6 from 1e9, and value is t * 1e-9 plus a per-column offset, e.g. the
    // first row gives column 2 the value 1.0166 + 0.74 = 1.7566.
    double t = 1e9;
    // Counted around the timed loop only, so the allocations of the setup are left out.
    const uint64_t allocationsBefore = HeapAllocationCount();
    for (auto _ : state) {
        t += 16.6e6;
        for (uint32_t i = 0; i < columns; ++i) {
            run.samples[i].value = t * 1e-9 + i * 0.37;
            run.times[i] = t;
        }
        run.exporter.OnMetricValues(run.samples.data(), run.times.data(), run.indexes.data(),
                                    columns);
    }
    const uint64_t allocations = HeapAllocationCount() - allocationsBefore;
    // Checked after timing, so a run that left the active state is reported and not measured as if
    // valid.
    if (run.exporter.GetState() != EXPORTER_ACTIVE)
        state.SkipWithError("the export did not stay active");
    // One batch is one row, so allocations per iteration are allocations per row.
    state.counters["allocs/row"] =
        static_cast<double>(allocations) / static_cast<double>(state.iterations());
    state.SetItemsProcessed(state.iterations());
    // kIsRate divides the iteration count by the elapsed time, giving rows per second.
    state.counters["rows/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SampledExportRows)->Arg(1)->Arg(16)->Arg(128);

// The same kind of row text, written with fwrite and flushed per row.
void BM_PlainFwriteRows(benchmark::State& state)
{
    const uint32_t columns = static_cast<uint32_t>(state.range(0));
    std::string row = "1000000000.000000,";
    // std::to_string prints six decimals, e.g. column 1 adds "1.370000,"; the row ends with a
    // comma before the newline.
    for (uint32_t i = 0; i < columns; ++i) row += std::to_string(1.0 + i * 0.37) + ",";
    row += "\n";
    FILE* file = std::fopen(BenchFile().c_str(), "w");
    for (auto _ : state) {
        // One row per iteration, flushed at once to match the exporter's per-row flush.
        std::fwrite(row.data(), 1, row.size(), file);
        std::fflush(file);
    }
    std::fclose(file);
    std::remove(BenchFile().c_str());
    state.SetItemsProcessed(state.iterations());
    state.counters["rows/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PlainFwriteRows)->Arg(1)->Arg(16)->Arg(128);

}  // namespace
