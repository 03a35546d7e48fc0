// A saved preset of thousands of charts, as the main window's chart column restores it on
// connecting and gives it up on closing: the column in an 800 x 600 window of the headless UI kit,
// each chart of one metric out of twenty (every distinct metric holds a buffer of its own, which
// is not what is measured here), with no samples yet. Restore: the charts are built, laid out and
// the first frame is ticked and painted into the recording renderer. Close: the charts are saved
// into the preset (the program saves them when it closes while connected) and the column is
// destroyed with its charts.
#include "app/ChartColumn.h"
#include "server/ServerAPI.h"
#include "settings/AppConfig.h"
#include "tests/support/UiTestContext.h"
#include "ui/DrawContext.h"
#include "ui/WindowManager.h"
#include "views/ActiveMetricsPool.h"
#include "views/ChartTimeline.h"
#include "views/RegionBuffer.h"
#include "views/ScrolledSplitWrapper.h"

#include <benchmark/benchmark.h>
#include <memory>
#include <string>

namespace {

const char kKind[] = "bench";

constexpr int kDistinctMetrics = 20;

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
        ui.render.ClearDrawing();
    }

    test::UiTestContext ui;
    UI::AllocationInfo alloc{&ui.Context(), nullptr};
    ServerAPI api{0xFFFFFFFF};
    ActiveMetricsPool pool{&api};
    ChartTimeline timeline;
    std::shared_ptr<RegionBuffer> regions = std::make_shared<RegionBuffer>(&api);
    UI::Handle<UI::Container> root;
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

BENCHMARK(BM_RestoreChartsAndPaint)
    ->Arg(1000)
    ->Arg(4000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_SaveAndCloseCharts)
    ->Arg(1000)
    ->Arg(4000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace
