// The toolkit's drawing path without a GPU: one frame of a busy window through the drawing
// context (sprites, nine-patches, text and polylines) into a renderer that only counts, the
// text layout of a cached font, and decoding the stored sheets; and the widget tree: painting a
// tree of 300 containers through the window manager and routing mouse events through it; and
// the console with a full buffer of wide lines while the window's width changes.
// Reports the time per frame or event and the heap allocations each makes once the scratch
// buffers have grown.
#include "app/AppSheets.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/FixedGlyphRender.h"
#include "ui/Console.h"
#include "ui/ConsoleBuffer.h"
#include "ui/Context.h"
#include "ui/Dialog.h"
#include "ui/DrawContext.h"
#include "ui/IRender.h"
#include "ui/List.h"
#include "ui/ListDataSourceDefault.h"
#include "ui/Text.h"
#include "ui/WindowManager.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cmath>
#include <string>
#include <vector>

namespace {

class CountingRender : public UI::IRender {
public:
    uint32_t CreateTexture(UI::Image&, const UI::Rect*, uint32_t) override { return next_++; }
    void DeleteTexture(uint32_t) override {}
    void BeginFrame() override { stats_ = UI::FrameStats(); }
    void Flush() override {}
    void DrawQuad(const UI::Rect& r, uint32_t, uint32_t, uint32_t) override
    {
        ++stats_.quads;
        sink_ += r.x;
    }
    void DrawStrip(const UI::Vec2* p, uint32_t n, uint32_t) override
    {
        stats_.stripTriangles += n - 2;
        sink_ += p[n - 1].y;
    }
    void SetClipRect(const UI::Rect*) override {}
    void SetViewport(uint32_t, uint32_t) override {}
    bool GetCreationFlag() const override { return false; }
    void GetFrameStats(UI::FrameStats& s) const override { s = stats_; }
    uint32_t GetMaxTextureSize() override { return 0; }
    float Sink() const { return sink_; }

private:
    uint32_t next_ = 0;
    UI::FrameStats stats_;
    float sink_ = 0;
};

// The toolkit's sheets and a fixed-metric main font: every scene here draws with them.
void LoadArtAndFont(UI::Context& c)
{
    c.LoadBuiltinSprites();
    c.GetFontRegistry().CreateFont("ui/font/main", std::make_shared<test::FixedGlyphRender>(14),
                                   nullptr);
}

// Runs one frame to let the scratch buffers grow, then times frames; reports the heap
// allocations per frame and the quads of the last one.
template <class Frame>
void MeasureFrames(benchmark::State& state, const CountingRender& render, Frame frame)
{
    frame();
    const size_t before = HeapAllocationCount();
    for (auto _ : state) frame();
    state.counters["allocs_per_frame"] =
        double(HeapAllocationCount() - before) / double(state.iterations());
    UI::FrameStats stats;
    render.GetFrameStats(stats);
    state.counters["quads"] = stats.quads;
    benchmark::DoNotOptimize(render.Sink());
}

// 400 sprites, 40 framed panels, 60 labels of 24 characters and 8 polylines of 256 points.
void BM_DrawContextFrame(benchmark::State& state)
{
    CountingRender render;
    UI::Context context(nullptr, LoadArtAndFont);
    context.AttachRenderer(&render);
    UI::SpriteAtlas& atlas = context.GetSpriteAtlas();
    const int button = atlas.Find("ui/button"), window = atlas.Find("ui/window");
    UI::Font* font = context.GetFontRegistry().Find("ui/font/main");
    const std::wstring label = L"Frame time (ms): 16.667";
    std::vector<UI::Vec2> line(256);
    for (size_t i = 0; i < line.size(); ++i)
        line[i] = {float(i) * 3, 100 + 40 * std::sin(float(i) * 0.1f)};

    auto frame = [&] {
        UI::DrawContext dc(context);
        dc.BeginFrame();
        dc.PushClip({0, 0}, {1280, 1024});
        for (int i = 0; i < 40; ++i) {
            dc.PushOrigin(float(i % 8) * 150, float(i / 8) * 180);
            dc.DrawNinePatch(window, 0xFFFFFFFF, 0, {2, 2}, {140, 170});
            dc.DrawSprite(window, 0xFFFFFFFF, 0, {2, 2}, {140, 170});
            for (int b = 0; b < 10; ++b)
                dc.DrawSprite(button, 0xFFFFFFFF, b % 4, {8, 8 + float(b) * 16}, {96, 6});
            dc.PopOrigin();
        }
        for (int t = 0; t < 60; ++t)
            dc.DrawText(font, 0xFFDDDDDD, label, t % 9, float(t % 6) * 200, float(t) * 16);
        for (int l = 0; l < 8; ++l) dc.DrawPolyline(line.data(), line.size(), 0xFF00FF00, 1.5f);
        dc.PopClip();
        dc.EndFrame();
    };
    MeasureFrames(state, render, frame);
    UI::FrameStats stats;
    render.GetFrameStats(stats);
    state.counters["strip_triangles"] = stats.stripTriangles;
    context.AttachRenderer(nullptr);
}
BENCHMARK(BM_DrawContextFrame)->Unit(benchmark::kMicrosecond);

void BM_LayoutCachedText(benchmark::State& state)
{
    UI::Font font(std::make_shared<test::FixedGlyphRender>(14), nullptr);
    const std::wstring text = L"metric.gpu.load 97.5 % (average 88.1 %)";
    UI::TextLayout layout;
    font.LayoutText(text, layout);
    const size_t before = HeapAllocationCount();
    for (auto _ : state) {
        font.LayoutText(text, layout);
        benchmark::DoNotOptimize(layout.width);
    }
    state.counters["allocs_per_layout"] =
        double(HeapAllocationCount() - before) / double(state.iterations());
    state.SetItemsProcessed(int64_t(state.iterations() * text.size()));
}
BENCHMARK(BM_LayoutCachedText);

void BM_DecodeSheet(benchmark::State& state)
{
    const Art::StoredSheet& sheet = state.range(0) ? Art::ToolbarSheet() : Art::WidgetSheet();
    auto image = UI::CreateTgaImageFromMemory(sheet.data, sheet.size);
    for (auto _ : state) {
        image->Acquire();
        benchmark::DoNotOptimize(image->GetPixels());
        image->Release();
    }
    state.SetLabel(state.range(0) ? "toolbar, run-length" : "widget, uncompressed");
    state.SetBytesProcessed(int64_t(state.iterations()) * image->GetWidth() * image->GetHeight() *
                            4);
}
BENCHMARK(BM_DecodeSheet)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// 12 dialogs of 300 x 200 in a 1280 x 1024 root, each with 20 labels and 4 framed windows:
// 301 containers.
struct WidgetTree {
    WidgetTree() : context(nullptr, LoadArtAndFont)
    {
        context.AttachRenderer(&render);
        const UI::AllocationInfo alloc{&context};
        root = UI::Container::Create(alloc);
        root->SetSize(1280, 1024);
        const int frame = context.GetSpriteAtlas().Find("ui/window");
        for (int d = 0; d < 12; ++d) {
            UI::Handle<UI::Dialog> dialog = UI::Dialog::Create(alloc, 300, 200);
            dialog->SetPosition(float(d % 4) * 320 + 10, float(d / 4) * 330 + 30);
            dialog->SetTitleFont(context.GetFontRegistry().Find("ui/font/main"));
            dialog->SetText(L"Dialog " + std::to_wstring(d));
            for (int t = 0; t < 20; ++t)
                dialog->AddChild(UI::Text::Create(alloc, L"Label number " + std::to_wstring(t), 0,
                                                  float(t % 2) * 150, float(t / 2) * 16));
            for (int w = 0; w < 4; ++w) {
                UI::Handle<UI::Window> panel = UI::Window::Create(alloc);
                panel->SetSprite(frame, 0, UI::Window::kAllFromSprite);
                panel->SetPosition(float(w) * 70 + 4, 170);
                panel->SetSize(60, 20);
                dialog->AddChild(panel);
            }
            root->AddChild(dialog);
        }
        Manager().SetRoot(root.Get());
    }
    ~WidgetTree()
    {
        root.Reset();
        context.AttachRenderer(nullptr);
    }
    UI::WindowManager& Manager() { return context.GetWindowManager(); }

    CountingRender render;
    UI::Context context;
    UI::Handle<UI::Container> root;
};

void BM_WidgetTreePaint(benchmark::State& state)
{
    WidgetTree tree;
    auto frame = [&] {
        UI::DrawContext dc(tree.context);
        dc.BeginFrame();
        tree.Manager().Paint(dc);
        dc.EndFrame();
    };
    MeasureFrames(state, tree.render, frame);
}
BENCHMARK(BM_WidgetTreePaint)->Unit(benchmark::kMicrosecond);

// A move and the cursor query after it, the pair the X11 layer sends for every mouse event,
// along a path that crosses dialogs, labels and the bare root.
void BM_MouseMoveRouting(benchmark::State& state)
{
    WidgetTree tree;
    std::vector<UI::Vec2> path;
    for (int i = 0; i < 256; ++i) path.push_back({float(i * 37 % 1280), float(i * 53 % 1024)});
    size_t i = 0;
    auto move = [&] {
        const UI::Vec2 p = path[i++ % path.size()];
        tree.Manager().OnMouse(UI::kMouseMove, p.x, p.y, 0);
        tree.Manager().OnMouse(UI::kMouseCursorQuery, p.x, p.y, 0);
    };
    for (size_t k = 0; k < path.size(); ++k) move();
    const size_t before = HeapAllocationCount();
    for (auto _ : state) move();
    state.counters["allocs_per_event"] =
        double(HeapAllocationCount() - before) / double(state.iterations());
}
BENCHMARK(BM_MouseMoveRouting);

// One frame of a 300 x 600 tree-style list (42 rows in view) over a source of n rows in groups
// of ten, each row two cells, scrolled to the top or to the middle: the list finds its first row
// by walking the rows above it.
void BM_ListPaint(benchmark::State& state)
{
    CountingRender render;
    UI::Context context(nullptr, LoadArtAndFont);
    context.AttachRenderer(&render);
    UI::ListDataSourceDefault source;
    const unsigned rows = unsigned(state.range(0));
    for (unsigned row = 0; row < rows; ++row) {
        source.AddRow(L"metric number " + std::to_wstring(row), 0);
        source.SetCellText(row, 1, L"123.45 ms");
        if (row % 10 == 0) source.SetGroupSize(row, int(std::min(9u, rows - row - 1)));
    }
    UI::Handle<UI::List> list = UI::List::Create({&context}, &source, 0, 0, 300, 600);
    list->SetColumnWidth(1, 180);
    list->SetCurrentRow(rows / 2 + 1, false);
    if (state.range(1)) list->GetScrollBar()->ScrollTo(true, false, list->RowTop(rows / 2));
    auto frame = [&] {
        UI::DrawContext dc(context);
        dc.BeginFrame();
        list->OnPaint(dc);
        dc.EndFrame();
    };
    MeasureFrames(state, render, frame);
    state.SetLabel(state.range(1) ? "middle" : "top");
    list.Reset();
    context.AttachRenderer(nullptr);
}
BENCHMARK(BM_ListPaint)
    ->Args({1000, 0})
    ->Args({1000, 1})
    ->Args({10000, 1})
    ->Unit(benchmark::kMicrosecond);

// The desktop program's console at the top of a 1280 x 1024 window, 300 pixels high, its buffer
// full: 1,000 lines of 100 wide characters (14 pixels each, so each line wraps).
struct ConsoleScene {
    static void LoadArtAndWideFont(UI::Context& c)
    {
        c.LoadBuiltinSprites();
        auto glyphs = std::make_shared<test::FixedGlyphRender>(14);
        UI::GlyphMetrics wide;
        glyphs->GetGlyphMetrics(kWide, wide);
        wide.width = 13;
        wide.advanceX = 14;
        wide.byteCount = size_t(wide.width) * size_t(wide.height);
        glyphs->overrides[kWide] = glyphs->overrides[kOtherWide] = wide;
        c.GetFontRegistry().CreateFont("ui/font/main", glyphs, nullptr);
    }
    ConsoleScene() : context(nullptr, LoadArtAndWideFont)
    {
        context.AttachRenderer(&render);
        const UI::AllocationInfo alloc{&context};
        root = UI::Container::Create(alloc);
        root->SetSize(1280, 1024);
        console = UI::Console::Create(alloc, &buffer, 0, 0, 800, 300);
        root->AddChild(console);
        Manager().SetRoot(root.Get());
        Fill(kWide);
    }
    ~ConsoleScene()
    {
        console.Reset();
        root.Reset();
        context.AttachRenderer(nullptr);
    }
    void Fill(wchar_t c)
    {
        for (int i = 0; i < 1000; ++i) buffer.AddText(0, std::wstring(100, c));
    }
    UI::WindowManager& Manager() { return context.GetWindowManager(); }
    void Frame()
    {
        Manager().Tick(1.0f / 60);
        UI::DrawContext dc(context);
        dc.BeginFrame();
        Manager().Paint(dc);
        dc.EndFrame();
    }

    static constexpr wchar_t kWide = L'\u754C', kOtherWide = L'\u754D';
    CountingRender render;
    UI::Context context;
    UI::ConsoleBuffer buffer{100, 1000};
    UI::Handle<UI::Container> root;
    UI::Handle<UI::Console> console;
};

// One frame (tick and paint) while the window is dragged wider and narrower, a new width each
// frame, with the console hidden or shown; and a shown console's frame at a steady width.
void BM_ConsoleWidthChange(benchmark::State& state)
{
    ConsoleScene scene;
    const int mode = int(state.range(0));
    scene.console->SetVisible(mode != 0);
    scene.Frame();
    float width = 800, step = 7;
    auto frame = [&] {
        if (mode != 2) {
            if (width + step > 1000 || width + step < 600) step = -step;
            width += step;
            scene.console->SetSize(width, 300);
        }
        scene.Frame();
    };
    MeasureFrames(state, scene.render, frame);
    state.SetLabel(mode == 0 ? "hidden" : mode == 1 ? "shown" : "shown, steady width");
}
BENCHMARK(BM_ConsoleWidthChange)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

// The frame that shows the console after 1,000 new lines came while it was hidden.
void BM_ConsoleShowAfterNewLines(benchmark::State& state)
{
    ConsoleScene scene;
    scene.Frame();
    bool other = false;
    for (auto _ : state) {
        state.PauseTiming();
        scene.console->SetVisible(false);
        scene.Frame();
        other = !other;
        scene.Fill(other ? ConsoleScene::kOtherWide : ConsoleScene::kWide);
        scene.console->SetVisible(true);
        state.ResumeTiming();
        scene.Frame();
    }
}
BENCHMARK(BM_ConsoleShowAfterNewLines)->Unit(benchmark::kMillisecond);

}  // namespace
