// Painting the main window's chart column without a GPU: 16 charts of 4 series, every metric
// 20 s of samples at 1 kHz, painted through the window manager into the recording renderer of
// the UI test kit, in a 1280 x 1024 window (the column scrolls: 6 of the 160-pixel charts show,
// the others are skipped) and in one tall enough for all 16. Reports the CPU time per frame, the
// vertices handed to the renderer and the heap allocations a frame makes (the recording renderer's
// own copies of the strips included). The frame rate with Mesa under Xvfb is measured by
// ChartColumnFrameRate in views_gl_tests. BM_ChartColumnTick ticks the same column's charts
// without painting: what choosing their axes costs a frame, for ordinary, percent and mixed
// charts on either kind of axis.
#include "app/AppSheets.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/ChartColumnScene.h"
#include "tests/support/FixedGlyphRender.h"
#include "tests/support/RecordingRender.h"
#include "ui/Context.h"
#include "ui/DrawContext.h"
#include "views/ChartTimeline.h"
#include "views/GraphChart.h"
#include "views/IMetricBuffer.h"
#include "views/IntegralScaler.h"
#include "views/MetricSampleRing.h"

#include <benchmark/benchmark.h>
#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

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

// A metric's ring as the chart reads it: the real buffer's ring of the last samples, read as
// the real buffer reads it.
class RingBuffer : public IMetricBuffer {
public:
    RingBuffer(std::wstring units, const std::vector<MetricSample>& samples)
        : units_(std::move(units)),
          ring_(samples.size())
    {
        for (const MetricSample& sample : samples) ring_.PushBack(sample);
    }
    uint32_t Count() const override { return uint32_t(ring_.Count()); }
    MetricSample GetSample(int32_t index) const override { return ring_[size_t(index)]; }
    double GetTimestamp(int32_t index) const override { return ring_[size_t(index)].time; }
    std::pair<double, double> GetMinMax(double from, double to) const override
    {
        return MinMaxWithin(ring_, from, to);
    }
    std::wstring GetName() const override { return L"metric"; }
    std::wstring GetUri() const override { return L"metric.bench"; }
    std::wstring GetUnits() const override { return units_; }
    bool IsAvailable() const override { return true; }
    bool IsPublic() const override { return true; }
    void SetTimeWindow(double) override {}
    void SetRecording(bool) override {}
    void UpdateMetricInfo() override {}
    void AddListener(IMetricBufferListener*) override {}
    void RemoveListener(IMetricBufferListener*) override {}

private:
    std::wstring units_;
    MetricSampleRing ring_;
};

// The series of the charts of each argument: units and values (in milliseconds 2-14 for a small
// ordinary axis, 60-420 for a large one, in percent 30-50).
enum class Values { kSmall, kLarge, kPercent };
const std::vector<Values> kChartSeries[] = {
    {Values::kSmall, Values::kSmall, Values::kSmall, Values::kSmall},          // ordinary
    {Values::kPercent, Values::kPercent, Values::kPercent, Values::kPercent},  // percent
    {Values::kSmall, Values::kSmall, Values::kPercent, Values::kPercent},  // mixed, percent axis
    {Values::kLarge, Values::kLarge, Values::kLarge, Values::kLarge},      // ordinary, large
    {Values::kLarge, Values::kLarge, Values::kPercent, Values::kPercent},  // mixed, ordinary axis
};

// Argument: the row of kChartSeries. 16 charts of 4 series, each with the 10 s at 1 kHz a
// metric's ring keeps, every chart ticked once a frame and none painted: the axis is settled, so
// every tick chooses its level anew.
void BM_ChartColumnTick(benchmark::State& state)
{
    constexpr int kCharts = 16;
    constexpr int kSeries = 4;
    constexpr double kRate = 1000;
    constexpr double kSeconds = 10;
    constexpr double kNow = 1000;
    constexpr float kFrame = 1.0f / 60;
    const std::vector<Values>& series = kChartSeries[state.range(0)];
    UI::Context context(nullptr, LoadArt);
    ChartTimeline timeline;
    timeline.Update(kNow, kFrame);
    const UI::AllocationInfo alloc{&context, nullptr};
    std::vector<UI::Handle<GraphChart>> charts;
    for (int c = 0; c < kCharts; ++c) {
        UI::Handle<GraphChart> chart =
            GraphChart::Create(alloc, &timeline, std::make_unique<IntegralScaler>(0.2f));
        chart->SetSize(1280, 158);
        for (int s = 0; s < kSeries; ++s) {
            const bool percent = series[size_t(s)] == Values::kPercent;
            const bool large = series[size_t(s)] == Values::kLarge;
            const double phase = c * 0.7 + s * 1.9;
            std::vector<MetricSample> samples;
            const int count = int(kSeconds * kRate);
            for (int k = 0; k < count; ++k) {
                const double t = kNow - kSeconds + (k + 1) / kRate;
                // Noise a branch predictor cannot learn, as a real metric's.
                const double noise = double((uint32_t(k + 7919 * s) * 2654435761u) >> 16) / 65535;
                const double wave = std::sin(t * 0.8 + phase) + 0.4 * noise - 0.2;
                const double v = percent ? 40 + 8 * wave : large ? 240 + 150 * wave : 8 + 5 * wave;
                samples.push_back(MetricSample{v - 1, v + 1, v, 0, t});
            }
            chart->AddMetric(std::make_shared<RingBuffer>(percent ? L"%" : L"ms", samples));
        }
        charts.push_back(std::move(chart));
    }
    for (int i = 0; i < 40; ++i)
        for (auto& chart : charts) chart->OnTick(0.05f);
    for (auto _ : state)
        for (auto& chart : charts) chart->OnTick(kFrame);
    state.counters["level"] = double(charts[0]->GetCurrentLevel());
}
BENCHMARK(BM_ChartColumnTick)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

}  // namespace
