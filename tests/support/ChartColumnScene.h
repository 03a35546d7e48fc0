#pragma once
// The heavy chart column that the chart benchmark and the frame-rate test paint: charts of
// `series` metrics each, stacked under one another in a column of the given width (as the main
// window's column holds them, those below its height painted and clipped), every metric with
// `seconds` of samples at `rate` per second ending at the timeline's now, its values a noisy
// wave. The charts are the children of a root container handed to the window manager.
#include "tests/support/FakeMetricBuffer.h"
#include "ui/Context.h"
#include "views/ChartTimeline.h"
#include "views/GraphChart.h"
#include "views/IntegralScaler.h"

#include <cmath>
#include <memory>
#include <vector>

namespace test {

class ChartColumnScene {
public:
    struct Shape {
        int charts = 16;
        int series = 4;
        double seconds = 20;
        double rate = 1000;
        float width = 1280;
        float height = 1024;
        float chartHeight = 160;
    };

    static constexpr double kNow = 1000;

    ChartColumnScene(UI::Context& context, const Shape& shape) : context_(context)
    {
        timeline.Update(kNow, 1.0f / 60);
        const UI::AllocationInfo alloc{&context, nullptr};
        root = UI::Container::Create(alloc);
        root->SetSize(shape.width, shape.height);
        root->SetClipChildren(true);
        const int count = int(shape.seconds * shape.rate);
        for (int c = 0; c < shape.charts; ++c) {
            UI::Handle<GraphChart> chart =
                GraphChart::Create(alloc, &timeline, std::make_unique<IntegralScaler>(0.2f));
            root->AddChild(chart);
            chart->SetOuterPosition(0, float(c) * shape.chartHeight);
            chart->SetOuterSize(shape.width, shape.chartHeight - 2);
            for (int s = 0; s < shape.series; ++s) {
                auto buffer = std::make_shared<FakeMetricBuffer>();
                buffer->samples.reserve(size_t(count));
                const double phase = c * 0.7 + s * 1.9;
                for (int k = 0; k < count; ++k) {
                    const double t = kNow - shape.seconds + (k + 1) / shape.rate;
                    const double v = 8 + 5 * std::sin(t * 0.8 + phase) + std::sin(k * 1.3);
                    buffer->samples.push_back(MetricSample{v - 1, v + 1, v, 0, t});
                }
                chart->AddMetric(buffer);
                buffers.push_back(std::move(buffer));
            }
            charts.push_back(std::move(chart));
        }
        for (int i = 0; i < 40; ++i)
            for (auto& chart : charts) chart->OnTick(0.05f);
        timeline.UpdateChartLabels();
        context_.GetWindowManager().SetRoot(root.Get());
    }
    ~ChartColumnScene() { context_.GetWindowManager().SetRoot(nullptr); }
    ChartColumnScene(const ChartColumnScene&) = delete;
    ChartColumnScene& operator=(const ChartColumnScene&) = delete;

    ChartTimeline timeline;  // before the charts, which it must outlive
    UI::Handle<UI::Container> root;
    std::vector<UI::Handle<GraphChart>> charts;
    std::vector<std::shared_ptr<FakeMetricBuffer>> buffers;

private:
    UI::Context& context_;
};

}  // namespace test
