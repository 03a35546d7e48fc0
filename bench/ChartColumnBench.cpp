// A saved preset of thousands of charts, as the main window's chart column restores it on
// connecting and gives it up on closing: the column in an 800 x 600 window of the headless UI kit,
// each chart of one metric out of twenty (every distinct metric holds a buffer of its own, which
// is not what is measured here), with no samples yet. Restore: the charts are built, laid out and
// the first frame is ticked and painted into the recording renderer. Close: the charts are saved
// into the preset (the program saves them when it closes while connected) and the column is
// destroyed with its charts. Frame: the column restored, its metrics receiving a sample each
// frame, one frame as the main window runs it (timeline, buffers' window, the value labels once
// a second, tick and paint) while the same few charts are in view, however many there are, or
// while the column scrolls a wheel notch a frame, so that charts keep coming into view.
// Connected close: the same close while a target is connected, each chart of a metric of its own
// that the target lists, as the program closes (no subscription list is sent on the way out).
#include "app/ChartColumn.h"
#include "server/ServerAPI.h"
#include "settings/AppConfig.h"
#include "tests/support/MetricFeed.h"
#include "tests/support/UiTestContext.h"
#include "ui/DrawContext.h"
#include "ui/WindowManager.h"
#include "views/ActiveMetricsPool.h"
#include "views/ChartTimeline.h"
#include "views/MetricBuffer.h"
#include "views/RegionBuffer.h"
#include "views/ScrolledSplitWrapper.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

const char kKind[] = "bench";

constexpr int kDistinctMetrics = 20;
constexpr float kFrame = 1.0f / 60;

ChartList Preset(int charts)
{
    ChartList list(static_cast<size_t>(charts));
    for (int i = 0; i < charts; ++i) {
        const std::wstring n = std::to_wstring(i % kDistinctMetrics);
        list[size_t(i)].emplace_back(L"metric.bench." + n, L"Metric " + n);
    }
    return list;
}

// The main window's parts that the column works with.
struct Window {
    Window()
    {
        root = UI::Container::Create(alloc);
        root->SetSize(800, 600);
        ui.Context().GetWindowManager().SetRoot(root.Get());
    }
    ~Window() { ui.Context().GetWindowManager().SetRoot(nullptr); }

    std::unique_ptr<ChartColumn> MakeColumn()
    {
        auto column = std::make_unique<ChartColumn>(alloc, timeline, pool, regions);
        root->AddChild(column->GetWrapper());
        column->GetWrapper()->SetOuterPosition(0, 46);
        column->GetWrapper()->SetSize(600, 530);
        column->RestoreCharts({});
        return column;
    }
    void Frame()
    {
        ui.Context().GetWindowManager().Tick(1.0f / 60);
        UI::DrawContext dc(ui.Context());
        dc.BeginFrame();
        ui.Context().GetWindowManager().Paint(dc);
        dc.EndFrame();
        quads = ui.render.quads.size();
        ui.render.ClearDrawing();
    }
    // What the main window does each frame with a connected target: every metric gets a
    // sample, the timeline advances, the buffers keep what the charts show, and the value
    // labels are rebuilt once a second.
    void LiveFrame(ChartColumn& column)
    {
        clock += kFrame;
        ++frames;
        for (size_t i = 0; i < metrics.size(); ++i) {
            const double value = 50 + 40 * std::sin(clock + double(i));
            metrics[i]->OnMetricValue(MetricSample{value, value, value, 0, clock});
        }
        timeline.Update(clock, kFrame);
        pool.SetTimeWindow(timeline.GetVisibleDuration() + 5);
        column.OnTick(kFrame);
        if (frames % 60 == 0) timeline.UpdateChartLabels();
        Frame();
    }
    // The server lists none of the metrics: drawn as a target's private metrics are.
    void HoldMetrics()
    {
        timeline.SetPrivateMetricsEnabled(true);
        for (int i = 0; i < kDistinctMetrics; ++i) {
            const std::wstring n = std::to_wstring(i);
            held.push_back(pool.GetBuffer(L"metric.bench." + n, L"Metric " + n));
            metrics.push_back(static_cast<MetricBuffer*>(held.back().get()));
        }
    }

    test::UiTestContext ui;
    UI::AllocationInfo alloc{&ui.Context(), nullptr};
    ServerAPI api{0xFFFFFFFF};
    ActiveMetricsPool pool{&api};
    ChartTimeline timeline;
    std::shared_ptr<RegionBuffer> regions = std::make_shared<RegionBuffer>(&api);
    UI::Handle<UI::Container> root;
    std::vector<std::shared_ptr<IMetricBuffer>> held;
    std::vector<MetricBuffer*> metrics;
    double clock = 1;
    long frames = 0;
    size_t quads = 0;  // drawn in the last frame
};

// Argument: the preset's chart count.
void BM_RestoreChartsAndPaint(benchmark::State& state)
{
    Window window;
    const ChartList preset = Preset(int(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<ChartColumn> column = window.MakeColumn();
        window.Frame();
        state.ResumeTiming();
        column->RestoreCharts(preset);
        window.Frame();
        state.PauseTiming();
        state.counters["charts"] = double(window.timeline.GetChartCount());
        column.reset();
        state.ResumeTiming();
    }
}

void BM_SaveAndCloseCharts(benchmark::State& state)
{
    Window window;
    const ChartList preset = Preset(int(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<ChartColumn> column = window.MakeColumn();
        column->RestoreCharts(preset);
        window.Frame();
        state.ResumeTiming();
        column->SaveCharts(kKind);
        column.reset();
        window.Frame();
    }
    TheAppConfig.presets->RemoveName(kKind);
}

// Argument: the preset's chart count; about ten are in view whatever the count. Ten seconds of
// samples are in the buffers before frames are timed.
void BM_LiveFrame(benchmark::State& state)
{
    Window window;
    window.HoldMetrics();
    std::unique_ptr<ChartColumn> column = window.MakeColumn();
    column->RestoreCharts(Preset(int(state.range(0))));
    for (int i = 0; i < 600; ++i) window.LiveFrame(*column);
    for (auto _ : state) window.LiveFrame(*column);
    state.counters["quads"] = double(window.quads);
    state.counters["charts"] = double(window.timeline.GetChartCount());
}

// The same while the wheel scrolls the column a notch a frame, down and back up every 200
// notches: each frame some charts come into view and take the level their samples call for.
void BM_ScrollingLiveFrame(benchmark::State& state)
{
    constexpr int kTurn = 200;
    Window window;
    window.HoldMetrics();
    std::unique_ptr<ChartColumn> column = window.MakeColumn();
    column->RestoreCharts(Preset(int(state.range(0))));
    for (int i = 0; i < 600; ++i) window.LiveFrame(*column);
    int notch = 0;
    for (auto _ : state) {
        column->GetWrapper()->OnMouseWheel(0, 0, 0, notch++ / kTurn % 2 == 0 ? -1 : 1);
        window.LiveFrame(*column);
    }
    state.counters["quads"] = double(window.quads);
}

// Argument: the chart count, each chart of a metric of its own. Counter "lists": the
// subscription lists the close sent.
void BM_CloseConnectedCharts(benchmark::State& state)
{
    const int charts = int(state.range(0));
    ChartList preset(static_cast<size_t>(charts));
    std::vector<MetricInfo> listed;
    for (int i = 0; i < charts; ++i) {
        const std::wstring uri = L"metric.bench.c" + std::to_wstring(i);
        preset[size_t(i)].emplace_back(uri, L"");
        listed.push_back(test::MetricFeed::Metric(uri));
    }
    for (auto _ : state) {
        state.PauseTiming();
        test::MetricFeed feed;
        feed.Attach(listed);
        size_t lists = 0;
        {
            Window window;
            ActiveMetricsPool pool{&feed.api};
            auto column =
                std::make_unique<ChartColumn>(window.alloc, window.timeline, pool, window.regions);
            window.root->AddChild(column->GetWrapper());
            column->GetWrapper()->SetSize(600, 530);
            column->RestoreCharts(preset);
            window.Frame();
            feed.app.onSubscriptions = [&lists] { ++lists; };
            state.ResumeTiming();
            column->SaveCharts(kKind);
            feed.api.EndSubscriptionTraffic();
            column.reset();
            state.PauseTiming();
        }
        state.counters["lists"] = double(lists);
        state.ResumeTiming();
    }
    TheAppConfig.presets->RemoveName(kKind);
}

BENCHMARK(BM_RestoreChartsAndPaint)
    ->Arg(1000)
    ->Arg(4000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_LiveFrame)->Arg(1)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScrollingLiveFrame)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CloseConnectedCharts)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_SaveAndCloseCharts)
    ->Arg(1000)
    ->Arg(4000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace
