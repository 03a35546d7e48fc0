// Painting the main window's chart column without a GPU: 16 charts of 4 series, every metric
// 20 s of samples at 1 kHz, painted through the window manager into the recording renderer of
// the UI test kit, in a 1280 x 1024 window (the column scrolls: 6 of the 160-pixel charts show,
// the others are skipped) and in one tall enough for all 16. Reports the CPU time per frame, the
// vertices handed to the renderer and the heap allocations a frame makes (the recording renderer's
// own copies of the strips included). The frame rate with Mesa under Xvfb is measured by
// ChartColumnFrameRate in views_gl_tests.
#include "app/AppSheets.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/ChartColumnScene.h"
#include "tests/support/FixedGlyphRender.h"
#include "tests/support/RecordingRender.h"
#include "ui/Context.h"
#include "ui/DrawContext.h"

#include <benchmark/benchmark.h>

namespace {

void LoadArt(UI::Context& c)
{
    c.LoadBuiltinSprites();
    for (const Art::StoredSheet* sheet : {&Art::ToolbarSheet(), &Art::ApplicationSheet()})
        c.GetSpriteAtlas().AddSheet(UI::CreateTgaImageFromMemory(sheet->data, sheet->size),
                                    sheet->rows, sheet->count);
    c.GetFontRegistry().CreateFont("ui/font/main", std::make_shared<test::FixedGlyphRender>(14),
                                   nullptr);
}

// Arguments: charts, series per chart, samples per second, window height.
void BM_ChartColumnFrame(benchmark::State& state)
{
    test::RecordingRender render;
    UI::Context context(nullptr, LoadArt);
    context.AttachRenderer(&render);
    test::ChartColumnScene::Shape shape;
    shape.charts = int(state.range(0));
    shape.series = int(state.range(1));
    shape.rate = double(state.range(2));
    shape.height = float(state.range(3));
    test::ChartColumnScene scene(context, shape);

    auto frame = [&] {
        render.ClearDrawing();
        UI::DrawContext dc(context);
        dc.BeginFrame();
        context.GetWindowManager().Paint(dc);
        dc.EndFrame();
    };
    frame();
    const size_t before = HeapAllocationCount();
    for (auto _ : state) frame();
    state.counters["allocs_per_frame"] =
        double(HeapAllocationCount() - before) / double(state.iterations());
    size_t vertices = 0;
    for (const auto& strip : render.strips) vertices += strip.points.size();
    state.counters["strip_vertices"] = double(vertices);
    state.counters["quads"] = double(render.quads.size());
    state.counters["samples"] = double(shape.charts * shape.series) * shape.seconds * shape.rate;
    context.AttachRenderer(nullptr);
}
BENCHMARK(BM_ChartColumnFrame)
    ->Args({16, 4, 1000, 1024})
    ->Args({16, 4, 1000, 2560})
    ->Args({16, 4, 60, 1024})
    ->Args({16, 4, 60, 2560})
    ->Args({1, 1, 1000, 1024})
    ->Unit(benchmark::kMillisecond);

}  // namespace
