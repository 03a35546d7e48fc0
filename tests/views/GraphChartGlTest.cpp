// Charts fed by synthetic buffers, painted by the GL renderer under the binary's own Xvfb and
// kept as a screenshot to look at: a line chart of a dense 1 kHz metric with its min-max band
// and a 60 Hz metric, region marks and a pause; a stacked breakdown of three percent metrics
// with its title; an empty chart with its prompt. Also the frame rate of the heavy chart column
// (16 charts of 4 series of 20 s at 1 kHz) with Mesa, reported, not judged: it depends on the
// machine and its load.
#include "app/AppSheets.h"
#include "tests/support/ChartColumnScene.h"
#include "tests/support/FakeMetricBuffer.h"
#include "tests/support/FakeMetricDrag.h"
#include "tests/support/FakeSystemLayer.h"
#include "tests/support/GlTestWindow.h"
#include "tests/support/XvfbServer.h"
#include "ui/Context.h"
#include "ui/DrawContext.h"
#include "ui/linux/LinuxGlyphRender.h"
#include "ui/linux/RenderOpenGL.h"
#include "views/ChartTimeline.h"
#include "views/GraphChart.h"
#include "views/IntegralScaler.h"
#include "views/RegionBuffer.h"

#include <GL/gl.h>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>

[[maybe_unused]] static testing::Environment* const kXvfb =
    testing::AddGlobalTestEnvironment(new test::XvfbEnvironment);

namespace {

constexpr uint32_t kWidth = 800, kHeight = 600;
constexpr double kNow = 30;

double ProcessCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Every sheet the charts draw from and their font, rasterised for real.
void LoadArt(UI::Context& c)
{
    c.LoadBuiltinSprites();
    for (const Art::StoredSheet* sheet : {&Art::ToolbarSheet(), &Art::ApplicationSheet()})
        c.GetSpriteAtlas().AddSheet(UI::CreateTgaImageFromMemory(sheet->data, sheet->size),
                                    sheet->rows, sheet->count);
    c.GetFontRegistry().CreateFont("ui/font/main",
                                   UI::CreateLinuxGlyphRender("DejaVu Sans", 13, false), nullptr);
}

std::shared_ptr<test::FakeMetricBuffer> Metric(const wchar_t* uri, const wchar_t* name,
                                               const wchar_t* units)
{
    auto buffer = std::make_shared<test::FakeMetricBuffer>(uri);
    buffer->name = name;
    buffer->units = units;
    return buffer;
}

TEST(GraphChartGlTest, ChartsScreenshot)
{
    test::GlTestWindow window(kWidth, kHeight);
    ASSERT_TRUE(window.Ok()) << window.Error();
    std::unique_ptr<UI::IRender> render = UI::CreateRenderOpenGL(false, false);
    render->SetViewport(kWidth, kHeight);
    test::FakeSystemLayer system;
    UI::Context context(&system, LoadArt);
    context.AttachRenderer(render.get());
    const UI::AllocationInfo alloc{&context, nullptr};

    ChartTimeline timeline;
    timeline.SetStackedChartsEnabled(true);
    timeline.SetPaused(true, kNow - 6);
    timeline.SetPaused(false, kNow - 5);
    timeline.Update(kNow, 1.0f / 60);

    UI::Handle<UI::Container> root = UI::Container::Create(alloc);
    root->SetSize(float(kWidth), float(kHeight));
    UI::Handle<GraphChart> charts[3];
    for (int i = 0; i < 3; ++i) {
        charts[i] = GraphChart::Create(alloc, &timeline, std::make_unique<IntegralScaler>(0.2f));
        root->AddChild(charts[i]);
        charts[i]->SetOuterPosition(0, float(i) * 200);
        charts[i]->SetOuterSize(float(kWidth), 196);
    }

    // A dense metric: 1 kHz with noise, so the band shows; a smooth one at 60 Hz.
    auto frameTime = Metric(L"metric.frame_time", L"Frame time", L"ms");
    for (int k = 0; k <= 20000; ++k) {
        const double t = kNow - 20 + k * 0.001;
        const double v = 9 + 4 * std::sin(t * 0.9) + 2 * std::sin(k * 1.7);
        frameTime->Add(MetricSample{v - 1.5, v + 1.5, v, 0, t});
    }
    auto fps = Metric(L"metric.fps", L"FPS", L"");
    for (int k = 0; k <= 1200; ++k) {
        const double t = kNow - 20 + k / 60.0;
        fps->Add(4 + 3 * std::cos(t * 0.5), t);
    }
    charts[0]->AddMetric(frameTime);
    charts[0]->AddMetric(fps);
    auto regions = std::make_shared<RegionBuffer>(nullptr);
    for (double t = kNow - 18; t < kNow; t += 2.5) regions->OnRegion("frame", true, t);
    charts[0]->SetRegionBuffer(regions);

    std::vector<std::shared_ptr<test::FakeMetricBuffer>> cores;
    for (int c = 0; c < 3; ++c) {
        cores.push_back(Metric(c == 0   ? L"cpu0"
                               : c == 1 ? L"cpu1"
                                        : L"cpu2",
                               c == 0   ? L"Core 0"
                               : c == 1 ? L"Core 1"
                                        : L"Core 2",
                               L"%"));
        for (int k = 0; k <= 400; ++k) {
            const double t = kNow - 20 + k * 0.05;
            cores.back()->Add(20 + 12 * std::sin(t * 0.7 + c * 2.1), t);
        }
    }
    test::FakeMetricDrag breakdown(cores, L"CPU Load Breakdown", GraphChart::kStackedMode, true);
    charts[1]->OnDrop(breakdown, 0, 0);

    for (int i = 0; i < 60; ++i)
        for (auto& chart : charts) chart->OnTick(0.05f);
    timeline.UpdateChartLabels();
    EXPECT_EQ(charts[0]->GetCurrentLevel(), 3u) << "frame times up to 16.5 fit the top of 20";
    EXPECT_EQ(charts[1]->GetCurrentLevel(), 32u) << "three summed percent series: 300 %";

    window.Clear(0.08f, 0.08f, 0.1f);
    UI::DrawContext dc(context);
    dc.BeginFrame();
    context.GetWindowManager().SetRoot(root.Get());
    context.GetWindowManager().Paint(dc);
    dc.EndFrame();

    // The first series' line colour (0x10FF10) shows in the first plot.
    const UI::Rect plot = timeline.GetPlotRect(*charts[0]);
    const UI::Vec2 origin = charts[0]->GetOriginRelativeTo(nullptr);
    const std::vector<uint8_t> pixels =
        window.ReadPixels(int(origin.x), int(origin.y), int(plot.width), int(plot.height));
    size_t green = 0;
    for (size_t i = 0; i < pixels.size(); i += 4)
        green += pixels[i + 1] > 200 && pixels[i] < 120 && pixels[i + 2] < 120;
    EXPECT_GT(green, size_t(plot.width)) << "a line across the plot";

    const std::string path = window.SaveScreenshot();
    ASSERT_FALSE(path.empty());
    EXPECT_GT(std::filesystem::file_size(path), 1000u);
    context.GetWindowManager().SetRoot(nullptr);
    for (auto& chart : charts) chart.Reset();
    root.Reset();
    context.AttachRenderer(nullptr);
}

TEST(GraphChartGlTest, ChartColumnFrameRate)
{
    const uint32_t width = 1280, height = 1024;
    test::GlTestWindow window(width, height);
    ASSERT_TRUE(window.Ok()) << window.Error();
    std::unique_ptr<UI::IRender> render = UI::CreateRenderOpenGL(false, false);
    render->SetViewport(width, height);
    test::FakeSystemLayer system;
    UI::Context context(&system, LoadArt);
    context.AttachRenderer(render.get());
    {
        test::ChartColumnScene scene(context, test::ChartColumnScene::Shape());
        UI::DrawContext dc(context);
        // Drawing until the driver has finished, and showing the frame.
        double drawing = 0, showing = 0;
        auto frame = [&] {
            using Clock = std::chrono::steady_clock;
            const Clock::time_point start = Clock::now();
            window.Clear(0.08f, 0.08f, 0.1f);
            dc.BeginFrame();
            context.GetWindowManager().Paint(dc);
            dc.EndFrame();
            glFinish();
            const Clock::time_point drawn = Clock::now();
            window.SwapBuffers();
            drawing += std::chrono::duration<double>(drawn - start).count();
            showing += std::chrono::duration<double>(Clock::now() - drawn).count();
        };
        frame();
        // A bounded run: at most 120 frames or 5 seconds.
        using Clock = std::chrono::steady_clock;
        const Clock::time_point start = Clock::now();
        const double cpuStart = ProcessCpuSeconds();
        int frames = 0;
        double seconds = 0;
        while (frames < 120 && seconds < 5) {
            frame();
            ++frames;
            seconds = std::chrono::duration<double>(Clock::now() - start).count();
        }
        const double fps = frames / seconds;
        std::printf("chart column: %d frames in %.3f s, %.1f frames per second\n", frames, seconds,
                    fps);
        RecordProperty("frames_per_second", std::to_string(fps));
        std::printf("per frame: drawing %.1f ms, showing %.1f ms\n", drawing * 1000 / (frames + 1),
                    showing * 1000 / (frames + 1));
        // The processor time of all threads (the rasteriser's included) tells the cost of a
        // frame better than the rate on a busy machine.
        std::printf("per frame: %.1f ms of processor time\n",
                    (ProcessCpuSeconds() - cpuStart) * 1000 / frames);
        EXPECT_GT(frames, 0);
        frame();
        EXPECT_FALSE(window.SaveScreenshot().empty());
    }
    context.AttachRenderer(nullptr);
}

}  // namespace
