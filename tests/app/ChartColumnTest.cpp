#include "app/ChartColumn.h"

#include "settings/AppConfig.h"
#include "tests/support/DrawnText.h"
#include "tests/support/FakeMetricDrag.h"
#include "tests/support/MetricFeed.h"
#include "tests/support/ScopedSetting.h"
#include "tests/support/UiTestContext.h"
#include "ui/DrawContext.h"
#include "ui/Grid.h"
#include "ui/ImageButton.h"
#include "ui/KeyCodes.h"
#include "ui/List.h"
#include "ui/ListDataSourceDefault.h"
#include "ui/ScrollBar.h"
#include "ui/SpriteAtlas.h"
#include "ui/WindowManager.h"
#include "views/ActiveMetricsPool.h"
#include "views/ChartTimeline.h"
#include "views/GraphChart.h"
#include "views/MetricBufferViewModel.h"
#include "views/RegionBuffer.h"
#include "views/ScrolledSplitWrapper.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

using UI::Grid;
using Metric = std::pair<std::wstring, std::wstring>;

Metric M(int i)
{
    return {L"metric.m" + std::to_wstring(i), L"Metric " + std::to_wstring(i)};
}

double ThreadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// A drag of something that is not a metric.
struct OtherDrag : UI::DragDropEntity {
    bool Paint(UI::DrawContext&) override { return false; }
    void* GetData(const char*) override { return nullptr; }
};

class ChartColumnTest : public testing::Test {
protected:
    static constexpr float kWidth = 400;
    static constexpr float kHeight = 900;

    ChartColumnTest()
    {
        window = UI::Container::Create(alloc);
        window->SetSize(kWidth + 100, kHeight + 50);
        window->AddChild(column.GetWrapper());
        column.GetWrapper()->SetOuterPosition(100, 50);
        column.GetWrapper()->SetSize(kWidth, kHeight);
        column.RestoreCharts({});
    }
    ~ChartColumnTest() override
    {
        for (const char* kind : {"test", ""}) TheAppConfig.presets->RemoveName(kind);
    }

    Grid& TheGrid() { return column.GetWrapper()->GetGrid(); }
    int Rows() { return TheGrid().GetRowCount(); }
    GraphChart* Chart(int row) { return static_cast<GraphChart*>(TheGrid().GetCell(0, row)); }
    // The URIs of every chart, top to bottom, charts separated by "|".
    std::wstring Column()
    {
        std::wstring text;
        for (int row = 0; row < Rows(); ++row) {
            if (row) text += L"|";
            GraphChart* chart = Chart(row);
            for (size_t j = 0; j < chart->GetSeriesCount(); ++j)
                text += (j ? L"," : L"") + chart->GetSeries(j)->GetUri();
        }
        return text;
    }
    ChartList Charts(const std::vector<int>& sizes)
    {
        ChartList charts;
        int next = 0;
        for (int size : sizes) {
            auto& chart = charts.emplace_back();
            for (int i = 0; i < size; ++i) chart.push_back(M(next++));
        }
        return charts;
    }
    void Settle()
    {
        for (int i = 0; i < 60; ++i) ui.Context().GetWindowManager().Tick(1.0f / 60);
    }
    static std::shared_ptr<test::FakeMetricBuffer> Buffer(const std::wstring& uri)
    {
        return std::make_shared<test::FakeMetricBuffer>(uri);
    }

    test::UiTestContext ui;
    UI::AllocationInfo alloc{&ui.Context(), nullptr};
    test::MetricFeed feed;
    ActiveMetricsPool pool{&feed.api};
    ChartTimeline timeline;
    std::shared_ptr<RegionBuffer> regions = std::make_shared<RegionBuffer>(&feed.api);
    UI::Handle<UI::Container> window;
    ChartColumn column{alloc, timeline, pool, regions};
};

TEST_F(ChartColumnTest, RestoreKeepsTwoChartsAndFourMetricsEach)
{
    ScopedSetting maxCharts(TheAppConfig.max_charts, 3);
    struct Case {
        const char* name;
        std::vector<int> sizes;
        const wchar_t* expected;
    };
    const Case cases[] = {
        {"empty list", {}, L"|"},
        {"one chart", {2}, L"metric.m0,metric.m1|"},
        {"six metrics", {6}, L"metric.m0,metric.m1,metric.m2,metric.m3|"},
        {"empty charts kept", {0, 1, 0}, L"|metric.m0|"},
        {"more than max_charts",
         {1, 1, 1, 1, 1},
         L"metric.m0|metric.m1|metric.m2|metric.m3|metric.m4"},
    };
    for (const Case& c : cases) {
        column.RestoreCharts(Charts(c.sizes));
        EXPECT_EQ(Column(), c.expected) << c.name;
        EXPECT_EQ(timeline.GetChartCount(), size_t(Rows())) << c.name << ": old charts released";
    }

    // A metric named again in a chart (a hand-written -subscribe, an old preset) is shown once and
    // leaves its place to the next distinct one; another chart may show it too.
    ChartList repeats{{M(0), M(0), M(0), M(0), M(1), M(0), M(2)}, {M(1), M(1)}};
    column.RestoreCharts(repeats);
    EXPECT_EQ(Column(), L"metric.m0,metric.m1,metric.m2|metric.m1");

    column.RestoreCharts(Charts({1}));
    GraphChart* chart = Chart(0);
    EXPECT_EQ(chart->GetSeries(0)->GetName(), L"Metric 0");
    EXPECT_EQ(chart->GetSeries(0)->GetBuffer(), pool.GetBuffer(L"metric.m0", L""))
        << "the pool's shared buffer";
    auto* close = dynamic_cast<UI::ImageButton*>(chart->GetLastChild());
    ASSERT_NE(close, nullptr) << "the close button is the chart's last child";
    EXPECT_EQ(close->GetPosition().x, -1 + close->GetBorderLeft());
    EXPECT_EQ(chart->GetParent(), column.GetWrapper().Get());
}

TEST_F(ChartColumnTest, CloseEmptiesTheLastTwoChartsAndRemovesOthers)
{
    column.RestoreCharts(Charts({1, 1, 1}));
    GraphChart* middle = Chart(1);
    column.CloseChart(middle);
    EXPECT_EQ(Column(), L"metric.m0|metric.m2");

    // Through the button, as the user closes it.
    static_cast<UI::ImageButton*>(Chart(1)->GetLastChild())->Click();
    EXPECT_EQ(Column(), L"metric.m0|") << "one of two charts stays, empty";
    column.CloseChart(Chart(0));
    EXPECT_EQ(Column(), L"|");
    EXPECT_EQ(timeline.GetChartCount(), 2u);
}

TEST_F(ChartColumnTest, SavesTopToBottomAndRestoresPerKind)
{
    column.RestoreCharts(Charts({2, 0, 1}));
    // Made last, shown first.
    test::FakeMetricDrag drag({Buffer(L"metric.top")});
    column.OnDropMetric(drag, 0, Grid::kNone);
    Settle();
    column.SaveCharts("test");

    const ChartList saved = ChartColumn::ReadPreset("test");
    const ChartList expected = {{{L"metric.top", L"Test metric"}}, {M(0), M(1)}, {}, {M(2)}};
    EXPECT_EQ(saved, expected);

    column.RestoreCharts({});
    column.RestoreCharts(ChartColumn::ReadPreset("test"));
    EXPECT_EQ(Column(), L"metric.top|metric.m0,metric.m1||metric.m2");

    // Saved before the grid placed the new charts: they keep the column's order.
    column.RestoreCharts(Charts({1}));
    column.SaveCharts("test");
    EXPECT_EQ(ChartColumn::ReadPreset("test"), (ChartList{{M(0)}, {}})) << "replaced, not added";
    // A chart dropped between placed charts just before the save (the program closing at once).
    Settle();
    test::FakeMetricDrag between({Buffer(L"metric.between")});
    column.OnDropMetric(between, 1, Grid::kNone);
    column.SaveCharts("test");
    EXPECT_EQ(ChartColumn::ReadPreset("test"),
              (ChartList{{M(0)}, {{L"metric.between", L"Test metric"}}, {}}));
}

// The settings file may hold a preset of thousands of charts, and restoring ignores max_charts:
// restoring, saving and closing such a column must take work in proportion to its charts
// (4 times the charts, about 4 times the work), not to their square or cube.
TEST_F(ChartColumnTest, RestoreSaveAndCloseGrowWithTheChartCount)
{
    // Held here, the metrics' buffers (a fixed cost of their own) outlive every column.
    constexpr int kMetrics = 20;
    std::vector<std::shared_ptr<IMetricBuffer>> buffers;
    for (int i = 0; i < kMetrics; ++i) buffers.push_back(pool.GetBuffer(M(i).first, M(i).second));
    const auto cost = [&](int charts) {
        ChartList preset(static_cast<size_t>(charts));
        for (int i = 0; i < charts; ++i) preset[size_t(i)].push_back(M(i % kMetrics));
        double best = HUGE_VAL;
        for (int run = 0; run < 3; ++run) {
            const double start = ThreadSeconds();
            {
                ChartColumn big(alloc, timeline, pool, regions);
                big.GetWrapper()->SetSize(kWidth, kHeight);
                big.RestoreCharts(preset);
                EXPECT_EQ(big.GetWrapper()->GetGrid().GetRowCount(), charts);
                big.SaveCharts("test");
            }
            best = std::min(best, ThreadSeconds() - start);
        }
        EXPECT_EQ(timeline.GetChartCount(), 2u) << "the fixture's charts are left";
        return best;
    };
    const double small = cost(250);
    const double large = cost(1000);
    EXPECT_LT(large, 10 * small) << "250 charts: " << small << " s, 1000 charts: " << large
                                 << " s of CPU time";
}

// Charts that come or go together change the server's subscriptions with one list, not one
// list of every metric left for each chart.
TEST_F(ChartColumnTest, ChartsThatGoTogetherSendOneSubscriptionList)
{
    std::vector<MetricInfo> listed;
    for (int i = 0; i < 40; ++i) listed.push_back(test::MetricFeed::Metric(M(i).first));
    feed.Attach(listed);
    const auto ten = [this](int first) {
        ChartList charts;
        for (int i = first; i < first + 10; ++i) charts.push_back({M(i)});
        return charts;
    };
    const auto uris = [](int first) {
        std::vector<std::wstring> list;
        for (int i = first; i < first + 10; ++i) list.push_back(M(i).first);
        std::sort(list.begin(), list.end());
        return list;
    };
    std::unique_ptr<ChartColumn> other;
    struct Case {
        const char* name;
        std::function<void()> change;
        size_t lists;
        std::vector<std::wstring> subscribed;  // sorted
    };
    const Case cases[] = {
        {"ten charts restored", [&] { column.RestoreCharts(ten(0)); }, 1, uris(0)},
        {"ten others in their place", [&] { column.RestoreCharts(ten(10)); }, 1, uris(10)},
        {"a second column restored",
         [&] {
             other = std::make_unique<ChartColumn>(alloc, timeline, pool, regions);
             other->RestoreCharts(ten(20));
         },
         1,
         [&] {
             std::vector<std::wstring> both = uris(10);
             for (const std::wstring& uri : uris(20)) both.push_back(uri);
             std::sort(both.begin(), both.end());
             return both;
         }()},
        {"the second column gone", [&] { other.reset(); }, 1, uris(10)},
    };
    for (const Case& c : cases) {
        size_t lists = 0;
        feed.app.onSubscriptions = [&lists] { ++lists; };
        c.change();
        feed.app.onSubscriptions = nullptr;
        EXPECT_EQ(lists, c.lists) << c.name;
        std::vector<std::wstring> subscribed = feed.app.subscriptions;
        std::sort(subscribed.begin(), subscribed.end());
        EXPECT_EQ(subscribed, c.subscribed) << c.name;
    }
}

// A saved preset may hold thousands of charts, of which the column shows a few: a frame ticks,
// fits the axis of, labels and paints those alone, so that its work does not grow with the
// charts out of view (the samples still reach every chart's buffer).
TEST_F(ChartColumnTest, FrameWorkFollowsOnlyTheChartsInView)
{
    constexpr int kMetrics = 20;
    constexpr float kFrame = 1.0f / 60;
    std::vector<MetricInfo> metrics;
    for (int i = 0; i < kMetrics; ++i)
        metrics.push_back(test::MetricFeed::Metric(M(i).first, M(i).second));
    feed.Attach(metrics);
    // Held here, the buffers fill every plot in both columns alike.
    std::vector<std::shared_ptr<IMetricBuffer>> buffers;
    for (int i = 0; i < kMetrics; ++i) buffers.push_back(pool.GetBuffer(M(i).first, M(i).second));
    // Half a second off the time grid's seconds, and a second a run: both runs end at the same
    // place between its lines and draw as many of them, whatever the rounding of now.
    double clock = 10.5;
    for (int frame = 0; frame < 600; ++frame, clock += kFrame)
        for (int i = 0; i < kMetrics; ++i) feed.Send(M(i).first, 30, clock);
    UI::WindowManager& manager = ui.Context().GetWindowManager();
    manager.SetRoot(window.Get());

    struct Work {
        size_t tickSubscribers;  // containers the window manager ticks every frame
        size_t ticking;
        size_t fitted;  // charts that chose an axis for their samples
        size_t quads;   // drawn in the last frame
    };
    const auto frames = [&](int charts) {
        ChartList preset(static_cast<size_t>(charts));
        for (int i = 0; i < charts; ++i) preset[size_t(i)].push_back(M(i % kMetrics));
        column.RestoreCharts(preset);
        for (int frame = 0; frame < 60; ++frame) {
            clock += kFrame;
            for (int i = 0; i < kMetrics; ++i) feed.Send(M(i).first, 30, clock);
            timeline.Update(clock, kFrame);
            manager.Tick(kFrame);
            column.OnTick(kFrame);
            ui.render.ClearDrawing();
            UI::DrawContext dc(ui.Context());
            dc.BeginFrame();
            manager.Paint(dc);
            dc.EndFrame();
        }
        Work work{manager.GetTickCount(), 0, 0, ui.render.quads.size()};
        for (int row = 0; row < Rows(); ++row) {
            work.ticking += Chart(row)->IsTicking();
            work.fitted += Chart(row)->GetTargetLevel() != 0 || Chart(row)->GetCurrentLevel() != 0;
        }
        return work;
    };
    const Work few = frames(200);
    const Work many = frames(2000);
    EXPECT_GT(few.ticking, 0u);
    EXPECT_LT(few.ticking, 30u) << "the charts in view";
    EXPECT_EQ(many.ticking, few.ticking);
    EXPECT_EQ(many.fitted, few.fitted);
    EXPECT_EQ(many.tickSubscribers, few.tickSubscribers);
    EXPECT_EQ(many.quads, few.quads);
    manager.SetRoot(nullptr);
}

// A kind is empty until the first connection: saving then must not make a preset named "".
TEST_F(ChartColumnTest, SavingWithoutAKindWritesNothing)
{
    column.RestoreCharts(Charts({1}));
    column.SaveCharts("");
    EXPECT_EQ(TheAppConfig.presets->Get("", Config::VarAny), nullptr);
}

TEST_F(ChartColumnTest, DamagedPresetReadsAsEmptyCharts)
{
    Config::Array* charts = TheAppConfig.presets->AddTable("test")->AddArray("charts");
    charts->Resize(3, Config::VarArray);
    charts->SetNumberAt(0, 7);  // not a chart
    Config::Array* second = charts->ArrayAt(1);
    second->Resize(2, Config::VarString);  // not metrics
    AppConfig::ChartMetric metric(second->TableAt(1));
    metric.uri->SetValue(L"metric.ok");
    charts->ArrayAt(2)->Resize(1, Config::VarNumber);

    const ChartList expected = {{}, {{L"", L""}, {L"metric.ok", L""}}, {{L"", L""}}};
    EXPECT_EQ(ChartColumn::ReadPreset("test"), expected);
    EXPECT_EQ(ChartColumn::ReadPreset("test"), expected) << "the repaired tree reads the same";
}

TEST_F(ChartColumnTest, DropsOnlyOntoGapsBelowMaxCharts)
{
    test::FakeMetricDrag metric({Buffer(L"metric.a")});
    OtherDrag other;
    struct Case {
        const char* name;
        int rows;
        int maxCharts;
        bool isMetric;
        size_t row;
        size_t column;
        bool accepted;
    };
    const Case cases[] = {
        {"gap between charts", 2, 16, true, 1, Grid::kNone, true},
        {"gap above the first", 2, 16, true, 0, Grid::kNone, true},
        {"gap below the last", 2, 16, true, 2, Grid::kNone, true},
        {"side edge", 2, 16, true, 1, 0, false},
        {"over a chart", 2, 16, true, Grid::kNone, Grid::kNone, false},
        {"not a metric", 2, 16, false, 1, Grid::kNone, false},
        {"one below max_charts", 3, 4, true, 1, Grid::kNone, true},
        {"at max_charts", 4, 4, true, 1, Grid::kNone, false},
        {"restored beyond max_charts", 5, 4, true, 1, Grid::kNone, false},
    };
    for (const Case& c : cases) {
        ScopedSetting maxCharts(TheAppConfig.max_charts, c.maxCharts);
        column.RestoreCharts(Charts(std::vector<int>(size_t(c.rows), 0)));
        UI::DragDropEntity& entity = c.isMetric ? static_cast<UI::DragDropEntity&>(metric) : other;
        EXPECT_EQ(column.CanDropMetric(entity, c.row, c.column), c.accepted) << c.name;
        if (c.row == Grid::kNone) continue;
        column.OnDropMetric(entity, c.row, c.column);
        const bool made = c.accepted || c.column != Grid::kNone;  // the drop ignores the column
        EXPECT_EQ(Rows(), c.rows + (made ? 1 : 0)) << c.name;
    }
}

TEST_F(ChartColumnTest, DroppedGroupGivesItsChartTitleModeAndScale)
{
    test::FakeMetricDrag one({Buffer(L"metric.a")}, L"Lonely", GraphChart::kStackedMode, true);
    test::FakeMetricDrag group({Buffer(L"metric.b"), Buffer(L"metric.c")}, L"Load",
                               GraphChart::kStackedMode, true);
    test::FakeMetricDrag lines({Buffer(L"metric.d"), Buffer(L"metric.e")}, L"Pair",
                               GraphChart::kLineMode, false);

    column.OnDropMetric(one, 1, Grid::kNone);
    column.OnDropMetric(group, 0, Grid::kNone);
    column.OnDropMetric(lines, 4, Grid::kNone);
    EXPECT_EQ(Column(), L"metric.b,metric.c||metric.a||metric.d,metric.e");

    struct Case {
        int row;
        const wchar_t* title;
        int32_t mode;
        bool summed;
    };
    const Case cases[] = {
        {0, L"Load", GraphChart::kStackedMode, true},
        {2, L"", GraphChart::kStackedMode, true},
        {4, L"Pair", GraphChart::kLineMode, false},
    };
    for (const Case& c : cases) {
        GraphChart* chart = Chart(c.row);
        EXPECT_EQ(chart->GetTitle(), c.title) << "row " << c.row;
        EXPECT_EQ(chart->GetMode(), c.mode) << "row " << c.row;
        EXPECT_EQ(chart->IsSummedMaximum(), c.summed) << "row " << c.row;
    }
}

TEST_F(ChartColumnTest, DropBelowTheLastChartScrollsToIt)
{
    column.RestoreCharts(Charts({1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}));
    Settle();
    UI::ScrollBarVertical& bar = column.GetWrapper()->GetScrollBar();
    ASSERT_TRUE(bar.IsVisible()) << "the column must be taller than its frame";
    ASSERT_EQ(bar.GetTarget(), 0);

    test::FakeMetricDrag middle({Buffer(L"metric.x")});
    column.OnDropMetric(middle, 3, Grid::kNone);
    EXPECT_EQ(bar.GetTarget(), 0) << "a chart in the middle scrolls nothing";

    test::FakeMetricDrag last({Buffer(L"metric.y")});
    column.OnDropMetric(last, size_t(Rows()), Grid::kNone);
    Settle();
    GraphChart* chart = Chart(Rows() - 1);
    EXPECT_EQ(chart->GetSeries(0)->GetUri(), L"metric.y");
    EXPECT_GT(bar.GetTarget(), 0);
    EXPECT_LE(chart->GetPosition().y + chart->GetSize().y, kHeight) << "the new chart is in view";
}

TEST_F(ChartColumnTest, DragPulsesThePromptUntilItEnds)
{
    const uint32_t setting = uint32_t(TheAppConfig.chart.prompt_color->GetInt());
    ASSERT_EQ(timeline.GetPromptColor(), setting);
    OtherDrag other;
    EXPECT_FALSE(column.AcceptsDrag(other));
    EXPECT_LT(column.GetPromptPulseTime(), 0) << "another payload starts nothing";

    test::FakeMetricDrag metric({Buffer(L"metric.a")});
    struct Case {
        const char* name;
        uint32_t promptColor;
        float seconds;  // since the drag started
        uint32_t alpha;
    };
    // The pulse rises from the setting's alpha to 127 above it and back within two seconds.
    const Case cases[] = {
        {"default at a quarter wave", 0x7FFFFFFF, 0.5f, 127 + 64},
        {"default at the crest", 0x7FFFFFFF, 1, 127 + 127},
        {"default back at rest", 0x7FFFFFFF, 2, 127},
        {"alpha byte 0xD0 counts as -48", 0xD0112233, 0.5f, uint32_t(-48 + 64)},
        {"alpha byte 0xFF counts as -1", 0xFF112233, 1, uint32_t(-1 + 127)},
        {"below zero", 0xFF112233, 2, 255},
    };
    for (const Case& c : cases) {
        ScopedSetting prompt(TheAppConfig.chart.prompt_color, double(int32_t(c.promptColor)));
        column.OnDragEnd();
        ASSERT_TRUE(column.AcceptsDrag(metric)) << c.name;
        EXPECT_EQ(column.GetPromptPulseTime(), 0) << c.name;
        for (float t = 0; t < c.seconds - 0.01f; t += 0.25f) column.OnTick(0.25f);
        EXPECT_EQ(timeline.GetPromptColor() >> 24, c.alpha) << c.name;
        EXPECT_EQ(timeline.GetPromptColor() & 0xFFFFFF, c.promptColor & 0xFFFFFF) << c.name;
    }

    // The default's faintest phase is its resting alpha, at which the prompt reads on its plate
    // (GraphChartTest); the pulse sweeps through 127 values above it.
    column.OnDragEnd();
    ASSERT_TRUE(column.AcceptsDrag(metric));
    uint32_t faintest = 255, brightest = 0;
    for (int frame = 0; frame < 60; ++frame) {
        column.OnTick(1 / 30.0f);
        faintest = std::min(faintest, timeline.GetPromptColor() >> 24);
        brightest = std::max(brightest, timeline.GetPromptColor() >> 24);
    }
    EXPECT_EQ(faintest, 127u);
    EXPECT_GE(brightest, 250u);

    column.OnDragEnd();
    EXPECT_LT(column.GetPromptPulseTime(), 0);
    EXPECT_EQ(timeline.GetPromptColor(), setting);
    column.OnTick(0.25f);
    EXPECT_EQ(timeline.GetPromptColor(), setting) << "no pulse after the drag";
}

// A list whose rows drag out as metrics, as the side bar's does.
class MetricRows : public UI::ListDataSourceDefault {
public:
    std::unique_ptr<UI::DragDropEntity> CreateDragEntity(unsigned) override
    {
        return std::make_unique<test::FakeMetricDrag>(
            std::vector<std::shared_ptr<test::FakeMetricBuffer>>{
                std::make_shared<test::FakeMetricBuffer>(L"metric.a")});
    }
};

// A metric held on the gap between two charts: the gap's bar pulses under the dragged name,
// from the setting's alpha up to opaque and back. The name reads at every phase of the pulse,
// sixteen a period, on the default prompt colour and on a bright one.
TEST_F(ChartColumnTest, TheDraggedNameReadsOnTheGapAtEveryPhaseOfThePulse)
{
    const std::wstring name = L"Frames per Second";
    MetricRows rows;
    rows.AddRow(name, 0);
    UI::Handle<UI::List> list = UI::List::Create(alloc, &rows, 0, 50, 100, 100);
    window->AddChild(list);
    struct Detach {  // the list goes before its rows, whatever ends the test
        UI::List& list;
        ~Detach() { list.RemoveFromParent(); }
    } detach{*list};
    UI::WindowManager& manager = ui.Context().GetWindowManager();
    manager.SetRoot(window.Get());
    column.RestoreCharts(Charts({1, 1}));
    Settle();

    constexpr double kPeriod = 2;  // seconds
    for (const uint32_t prompt :
         {uint32_t(TheAppConfig.chart.prompt_color->GetInt()), 0x7F00FFFFu}) {
        SCOPED_TRACE(testing::Message() << std::hex << "prompt colour " << prompt);
        ScopedSetting setting(TheAppConfig.chart.prompt_color, double(int32_t(prompt)));
        timeline.SetPromptColor(prompt);
        manager.OnMouse(UI::kMouseLeftDown, 40, 57, 0);
        manager.OnMouse(UI::kMouseMove, 41, 57, 0);
        ASSERT_NE(manager.GetDragEntity(), nullptr);
        ASSERT_TRUE(column.AcceptsDrag(*manager.GetDragEntity()));
        const UI::Vec2 origin = TheGrid().GetOriginRelativeTo(window.Get());
        const UI::Rect r = TheGrid().GetSplitterRect(Grid::kRows, 1);
        const UI::Vec2 at{origin.x + 150, origin.y + r.y + r.height / 2};
        column.OnDragMove(*window, at.x, at.y);
        manager.OnMouse(UI::kMouseMove, at.x, at.y, 0);
        Settle();  // the gap has opened
        ASSERT_GT(TheGrid().GetDisplayedDividers(Grid::kRows)[1].half, 10);

        int unreadable = 0;
        for (int phase = 1; phase <= 16; ++phase) {
            column.OnTick(float(kPeriod / 16));
            ui.render.ClearDrawing();
            UI::DrawContext dc(ui.Context());
            dc.BeginFrame();
            manager.Paint(dc);
            dc.EndFrame();
            // The name's glyphs are painted last, over everything (blanks as empty quads).
            const size_t begin = ui.render.quads.size() - name.size();
            const test::LeastContrast least = test::LeastGlyphContrast(ui, begin, UI::kWhite);
            ASSERT_EQ(least.glyphs, 15) << "the name's glyphs";
            if (least.ratio < UI::kTextContrast && unreadable++ < 3)
                ADD_FAILURE() << "phase " << phase << ", alpha "
                              << (timeline.GetPromptColor() >> 24) << ": " << least.ratio
                              << ":1 on " << std::hex << least.under;
        }
        EXPECT_EQ(unreadable, 0) << "phases of 16 below " << UI::kTextContrast << ":1";
        manager.OnKey(UI::kKeyEscape, 0, UI::kKeyEventDown);  // calls the drag off
        manager.OnMouse(UI::kMouseLeftUp, at.x, at.y, 0);
        ASSERT_EQ(manager.GetDragEntity(), nullptr);
        column.OnDragEnd();
    }
    manager.SetRoot(nullptr);
}

// With max_charts charts the column takes no drops: the drag still pulses the timeline's
// prompt colour (the charts' own prompt), but the dividers keep their look.
TEST_F(ChartColumnTest, FullColumnShowsNoDropPrompt)
{
    ScopedSetting maxCharts(TheAppConfig.max_charts, 2);
    test::FakeMetricDrag metric({Buffer(L"metric.a")});
    const uint32_t before = timeline.GetPromptColor();
    ASSERT_TRUE(column.AcceptsDrag(metric));
    column.OnTick(0.5f);
    EXPECT_NE(timeline.GetPromptColor(), before);
    const std::vector<Grid::Divider> gaps = TheGrid().GetDividers(Grid::kRows);
    column.OnDragMove(*window, 200, 50 + kHeight / 2);
    const std::vector<Grid::Divider> after = TheGrid().GetDividers(Grid::kRows);
    ASSERT_EQ(after.size(), gaps.size());
    for (size_t i = 0; i < gaps.size(); ++i)
        EXPECT_EQ(after[i].half, gaps[i].half) << "divider " << i << " keeps its gap";
    column.OnDragEnd();
}

TEST_F(ChartColumnTest, GapNearestThePointerOpens)
{
    column.RestoreCharts(Charts({1, 1, 1}));
    Settle();
    test::FakeMetricDrag metric({Buffer(L"metric.a")});
    ASSERT_TRUE(column.AcceptsDrag(metric));
    const float minHalf = float(TheAppConfig.splitter.min_half_size->Get());
    const float maxHalf = float(TheAppConfig.splitter.max_half_size->Get());

    // The pointer on divider 1, in the window's coordinates.
    const UI::Vec2 origin = TheGrid().GetOriginRelativeTo(window.Get());
    const UI::Rect r = TheGrid().GetSplitterRect(Grid::kRows, 1);
    column.OnDragMove(*window, origin.x + 100, origin.y + r.y + r.height / 2);
    const std::vector<Grid::Divider>& d = TheGrid().GetDividers(Grid::kRows);
    EXPECT_EQ(d[1].half, maxHalf) << "under the pointer";
    EXPECT_EQ(d[2].half, minHalf) << "far away";
    EXPECT_EQ(column.GetWrapper()->GetAutoScroll(), 0);

    // Near the top edge the column scrolls up, and only its outer gaps follow the pointer.
    column.OnDragMove(*window, origin.x + 100, 50 + 10);
    EXPECT_EQ(column.GetWrapper()->GetAutoScroll(), -200);
    EXPECT_EQ(d[1].half, minHalf);
    column.OnDragMove(*window, origin.x + 100, 50 - 100);
    EXPECT_EQ(column.GetWrapper()->GetAutoScroll(), -500) << "at most 500 pixels a second";
    column.OnDragMove(*window, origin.x + 100, 50 + kHeight - 5);
    EXPECT_EQ(column.GetWrapper()->GetAutoScroll(), 250);

    column.OnDragEnd();
    EXPECT_EQ(column.GetWrapper()->GetAutoScroll(), 0);
    EXPECT_EQ(d.front().half, 0);
    EXPECT_EQ(d[1].half, ChartColumn::kInnerGap / 2);
    EXPECT_EQ(d[2].half, ChartColumn::kInnerGap / 2);
    EXPECT_EQ(d.back().half, 0);
}

// A gap opens where the pointer is and never over it: a pointer in a gap stays in it, one on a
// chart stays on that chart, whatever the gaps do around it. The column grows with every gap
// that opens and the grid spreads the growth over all rows, which slid the gap aimed at away
// and a chart under the pointer; and a gap that opened past a pointer on a chart showed a gap
// there while the chart kept the drop.
TEST_F(ChartColumnTest, GapsOpenAroundThePointerNeverOverIt)
{
    // More charts than the column shows: the grid grows with every gap that opens.
    ScopedSetting maxCharts(TheAppConfig.max_charts, 100);
    column.RestoreCharts(Charts(std::vector<int>(30, 1)));
    Settle();
    ASSERT_GT(TheGrid().GetSize().y, kHeight);
    const float maxHalf = float(TheAppConfig.splitter.max_half_size->Get());
    struct Case {
        const char* name;
        size_t divider;
        float offset;  // of the pointer from the divider's centre
        bool inGap;
    };
    const Case cases[] = {
        {"on divider 3", 3, 0, true},
        {"on divider 1", 1, 0, true},
        {"in divider 2's gap", 2, 2, true},
        {"on the chart above divider 2", 2, -10, false},
        {"on the chart below divider 3", 3, 12, false},
    };
    test::FakeMetricDrag metric({Buffer(L"metric.a")});
    for (const Case& c : cases) {
        ASSERT_TRUE(column.AcceptsDrag(metric));
        const float top = TheGrid().GetOriginRelativeTo(window.Get()).y;
        const float pointer =
            top + TheGrid().GetDisplayedDividers(Grid::kRows)[c.divider].pos + c.offset;
        column.OnDragMove(*window, TheGrid().GetOriginRelativeTo(window.Get()).x + 100, pointer);
        Settle();
        const Grid::Divider& d = TheGrid().GetDisplayedDividers(Grid::kRows)[c.divider];
        const float centre = TheGrid().GetOriginRelativeTo(window.Get()).y + d.pos;
        EXPECT_EQ(std::fabs(pointer - centre) < d.half, c.inGap)
            << c.name << ": pointer " << pointer - centre << " from the centre, half " << d.half;
        if (c.offset == 0) {
            EXPECT_NEAR(centre, pointer, 0.5) << c.name << ": the gap stays at the pointer";
            EXPECT_NEAR(d.half, maxHalf, 0.5) << c.name;
        }
        column.OnDragEnd();
        Settle();
    }
}

}  // namespace
