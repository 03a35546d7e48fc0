#include "views/GraphChart.h"

#include "config/Utf8.h"
#include "server/FormatMetricValue.h"
#include "settings/AppConfig.h"
#include "tests/support/Contrast.h"
#include "tests/support/DrawnText.h"
#include "tests/support/FakeMetricBuffer.h"
#include "tests/support/FakeMetricDrag.h"
#include "tests/support/MetricFeed.h"
#include "tests/support/RecordingContainer.h"
#include "tests/support/ScopedChartColors.h"
#include "tests/support/ScopedSetting.h"
#include "tests/support/UiTestContext.h"
#include "ui/Colors.h"
#include "ui/DrawContext.h"
#include "ui/Font.h"
#include "ui/ImageButton.h"
#include "views/ActiveMetricsPool.h"
#include "views/ChartColors.h"
#include "views/ChartTimeline.h"
#include "views/IntegralScaler.h"
#include "views/MetricBufferStackVM.h"
#include "views/MetricDragDropEntity.h"
#include "views/RegionBuffer.h"
#include "views/SeriesPlotter.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <iterator>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

using Buffer = std::shared_ptr<test::FakeMetricBuffer>;

const AppConfig::Section_chart& Chart()
{
    return TheAppConfig.chart;
}

// What the chart asked of its scaler's fits (and of its checks whether a fit reaches a level): how
// often, and the window and number of series of the last one.
struct Fits {
    int count = 0;
    double window = 0;
    size_t series = 0;
};

class CountingScaler : public IntegralScaler {
public:
    explicit CountingScaler(Fits* fits) : IntegralScaler(0.2f), fits_(fits) {}
    unsigned FitLevel(unsigned current, const IMetricDataSource* const* series, size_t count,
                      double window) const override
    {
        ++fits_->count;
        fits_->window = window;
        fits_->series = count;
        return IntegralScaler::FitLevel(current, series, count, window);
    }
    bool ReachesLevel(unsigned from, unsigned level, const IMetricDataSource* const* series,
                      size_t count, double window) const override
    {
        ++fits_->count;
        fits_->window = window;
        fits_->series = count;
        return IntegralScaler::ReachesLevel(from, level, series, count, window);
    }

private:
    Fits* fits_;
};

class GraphChartTest : public ::testing::Test {
protected:
    GraphChartTest() { timeline.Update(kNow, 1.0f / 60); }

    UI::Handle<GraphChart> MakeChart(float width = 600, float height = 200,
                                     std::unique_ptr<IScaler> scaler = nullptr)
    {
        if (!scaler) scaler = std::make_unique<IntegralScaler>(0.2f);
        UI::Handle<GraphChart> chart = GraphChart::Create(alloc, &timeline, std::move(scaler));
        chart->SetSize(width, height);
        return chart;
    }

    Buffer MakeBuffer(const std::wstring& uri, const std::wstring& units = L"")
    {
        auto buffer = std::make_shared<test::FakeMetricBuffer>(uri);
        buffer->units = units;
        return buffer;
    }

    // Samples of a constant value every step seconds up to now.
    static void Fill(test::FakeMetricBuffer& buffer, double value, double seconds, double step)
    {
        for (double t = kNow - seconds; t <= kNow + 1e-9; t += step) buffer.Add(value, t);
    }

    void Paint(GraphChart& chart)
    {
        ui.render.ClearDrawing();
        UI::DrawContext dc(ui.Context());
        dc.BeginFrame();
        chart.OnPaint(dc);
        dc.EndFrame();
    }

    std::vector<test::RecordingRender::Quad> QuadsOfColor(uint32_t color) const
    {
        std::vector<test::RecordingRender::Quad> out;
        for (const auto& q : ui.render.quads)
            if (q.color == color) out.push_back(q);
        return out;
    }
    // The glyphs of the chart's font drawn in that colour: one per character.
    size_t CharactersOfColor(uint32_t color)
    {
        const uint32_t page = ui.Font("ui/font/main")->GetTexture();
        size_t count = 0;
        for (const auto& q : ui.render.quads) count += q.color == color && q.slot == page;
        return count;
    }
    std::vector<test::RecordingRender::Strip> StripsOfColor(uint32_t color) const
    {
        std::vector<test::RecordingRender::Strip> out;
        for (const auto& s : ui.render.strips)
            if (s.color == color) out.push_back(s);
        return out;
    }

    float TextWidth(const std::wstring& text)
    {
        return ui.Font("ui/font/main")->LayoutText(text).width;
    }

    // Runs ticks until the level transition that the first tick starts has ended.
    static void SettleScale(GraphChart& chart)
    {
        for (int i = 0; i < 100; ++i) chart.OnTick(0.05f);
    }

    static constexpr double kNow = 100;
    test::UiTestContext ui;
    ChartTimeline timeline;
    UI::AllocationInfo alloc{&ui.Context(), nullptr};
};

// ---- drop rules ------------------------------------------------------------------------------

TEST_F(GraphChartTest, DropRules)
{
    struct Case {
        const char* name;
        std::vector<std::wstring> shown;
        std::vector<std::wstring> dragged;
        bool ctrl;
        bool stackedAllowed;
        bool stackedPayload;
        bool accepted;
        std::vector<std::wstring> after;  // the series' URIs after the drop
        int32_t mode;
        std::wstring title;
    };
    const Case cases[] = {
        {"an empty chart takes a metric", {}, {L"a"}, false, false, false, true, {L"a"}, 0, L""},
        {"a new metric replaces", {L"a", L"b"}, {L"c"}, false, false, false, true, {L"c"}, 0, L""},
        {"the metric a one-series chart shows is refused",
         {L"a"},
         {L"a"},
         false,
         false,
         false,
         false,
         {L"a"},
         0,
         L""},
        {"a shown metric onto two series replaces both",
         {L"a", L"b"},
         {L"a"},
         false,
         false,
         false,
         true,
         {L"a"},
         0,
         L""},
        {"Ctrl appends", {L"a"}, {L"b"}, true, false, false, true, {L"a", L"b"}, 0, L""},
        {"Ctrl appends the fourth series",
         {L"a", L"b", L"c"},
         {L"d"},
         true,
         false,
         false,
         true,
         {L"a", L"b", L"c", L"d"},
         0,
         L""},
        {"Ctrl refuses a fifth series",
         {L"a", L"b", L"c", L"d"},
         {L"e"},
         true,
         false,
         false,
         false,
         {L"a", L"b", L"c", L"d"},
         0,
         L""},
        {"Ctrl refuses a shown metric",
         {L"a", L"b"},
         {L"b"},
         true,
         false,
         false,
         false,
         {L"a", L"b"},
         0,
         L""},
        {"Ctrl refuses a group holding a shown metric",
         {L"a", L"b"},
         {L"c", L"a"},
         true,
         false,
         false,
         false,
         {L"a", L"b"},
         0,
         L""},
        {"Ctrl appends a group only up to four series",
         {L"a", L"b", L"c"},
         {L"d", L"e"},
         true,
         false,
         false,
         true,
         {L"a", L"b", L"c", L"d"},
         0,
         L""},
        {"Ctrl with a group replaces when stacking is allowed",
         {L"a"},
         {L"d", L"e"},
         true,
         true,
         true,
         true,
         {L"d", L"e"},
         1,
         L"Group"},
        {"a breakdown group keeps all its metrics",
         {L"a"},
         {L"p0", L"p1", L"p2", L"p3", L"p4"},
         false,
         true,
         true,
         true,
         {L"p0", L"p1", L"p2", L"p3", L"p4"},
         1,
         L"Group"},
        {"a single metric drops the title and stacking",
         {L"a"},
         {L"b"},
         false,
         true,
         false,
         true,
         {L"b"},
         0,
         L""},
        {"without stacking allowed a stacked group is drawn as lines",
         {},
         {L"d", L"e"},
         false,
         false,
         true,
         true,
         {L"d", L"e"},
         0,
         L""},
    };
    for (const Case& c : cases) {
        timeline.SetStackedChartsEnabled(c.stackedAllowed);
        UI::Handle<GraphChart> chart = MakeChart();
        for (const std::wstring& uri : c.shown) chart->AddMetric(MakeBuffer(uri));
        std::vector<Buffer> dragged;
        for (const std::wstring& uri : c.dragged) dragged.push_back(MakeBuffer(uri));
        test::FakeMetricDrag drag(
            dragged, L"Group", c.stackedPayload ? GraphChart::kStackedMode : GraphChart::kLineMode,
            true);
        if (c.ctrl) ui.system.keysDown.insert(UI::kKeyControl);

        EXPECT_TRUE(chart->AcceptsDrag(drag)) << c.name;
        const bool accepted = chart->OnDragOver(UI::Container::kClientRegion, drag, 10, 10);
        EXPECT_EQ(accepted, c.accepted) << c.name;
        EXPECT_EQ(chart->IsHovered(), c.accepted) << c.name;
        if (accepted) chart->OnDrop(drag, 10, 10);
        chart->OnDragEnd();

        std::vector<std::wstring> after;
        for (size_t i = 0; i < chart->GetSeriesCount(); ++i)
            after.push_back(chart->GetSeries(i)->GetUri());
        EXPECT_EQ(after, c.after) << c.name;
        EXPECT_EQ(chart->GetMode(), c.mode) << c.name;
        EXPECT_EQ(chart->GetTitle(), c.title) << c.name;
        EXPECT_FALSE(chart->IsHovered()) << c.name;
        EXPECT_FALSE(chart->IsDragActive()) << c.name;
        ui.system.keysDown.clear();
        timeline.SetStackedChartsEnabled(false);
    }
}

TEST_F(GraphChartTest, DragsOfOtherKindsAndOtherRegionsAreRefused)
{
    UI::Handle<GraphChart> chart = MakeChart();
    test::TestDragEntity other;
    EXPECT_FALSE(chart->AcceptsDrag(other));
    EXPECT_FALSE(chart->IsDragActive());
    EXPECT_FALSE(chart->OnDragOver(UI::Container::kClientRegion, other, 10, 10));

    test::FakeMetricDrag drag({MakeBuffer(L"a")});
    EXPECT_FALSE(chart->OnDragOver(1, drag, 10, -2)) << "the top border";
    EXPECT_FALSE(chart->IsHovered());
    chart->OnDrop(other, 10, 10);
    EXPECT_EQ(chart->GetSeriesCount(), 0u);
}

// The whole road through the window manager: the drag starts, the pointer moves over the
// chart (hover), Ctrl is pressed (the chart lets go), released, and the button drops.
TEST_F(GraphChartTest, DropThroughTheWindowManager)
{
    UI::Handle<UI::Container> root = UI::Container::Create(alloc);
    root->SetSize(800, 600);
    UI::Handle<GraphChart> chart = MakeChart();
    chart->SetPosition(50, 50);
    root->AddChild(chart);
    UI::WindowManager& manager = ui.Context().GetWindowManager();
    manager.SetRoot(root.Get());
    chart->AddMetric(MakeBuffer(L"a"));

    manager.StartDrag(
        std::make_unique<test::FakeMetricDrag>(std::vector<Buffer>{MakeBuffer(L"a")}));
    EXPECT_TRUE(chart->IsDragActive());
    manager.OnMouse(UI::kMouseMove, 200, 100, 0);
    EXPECT_FALSE(chart->IsHovered()) << "the metric the one series shows";
    manager.OnMouse(UI::kMouseLeftUp, 200, 100, 0);
    EXPECT_FALSE(chart->IsDragActive());

    manager.StartDrag(
        std::make_unique<test::FakeMetricDrag>(std::vector<Buffer>{MakeBuffer(L"b")}));
    manager.OnMouse(UI::kMouseMove, 200, 100, 0);
    EXPECT_TRUE(chart->IsHovered());
    manager.OnMouse(UI::kMouseLeftUp, 200, 100, 0);
    ASSERT_EQ(chart->GetSeriesCount(), 1u);
    EXPECT_EQ(chart->GetSeries(0)->GetUri(), L"b");
    EXPECT_FALSE(chart->IsHovered());
    manager.SetRoot(nullptr);
}

// A row dragged out of the metric list: the chart shows the pool's live buffers, which the
// server then feeds.
TEST_F(GraphChartTest, DropOfAMetricListRowShowsThePoolsBuffers)
{
    test::MetricFeed feed;
    feed.Attach({test::MetricFeed::Metric(L"metric.fps", L"FPS", L"fps"),
                 test::MetricFeed::Metric(L"metric.gpu", L"GPU", L"%")});
    ActiveMetricsPool pool(&feed.api);
    timeline.SetStackedChartsEnabled(true);
    UI::Handle<GraphChart> chart = MakeChart();
    MetricDragDropEntity row({L"metric.fps", L"metric.gpu"}, L"Both", &pool,
                             GraphChart::kStackedMode, false);
    ASSERT_TRUE(chart->AcceptsDrag(row));
    ASSERT_TRUE(chart->OnDragOver(UI::Container::kClientRegion, row, 5, 5));
    chart->OnDrop(row, 5, 5);
    ASSERT_EQ(chart->GetSeriesCount(), 2u);
    EXPECT_EQ(chart->GetSeries(0)->GetBuffer(), pool.GetBuffer(L"metric.fps", L""));
    EXPECT_EQ(chart->GetMode(), GraphChart::kStackedMode);
    EXPECT_EQ(chart->GetTitle(), L"Both");

    for (int i = 0; i < 6; ++i)
        feed.Send({{L"metric.fps", MetricSample{60, 60, 60, 0, 1.0 + i}},
                   {L"metric.gpu", MetricSample{40, 40, 40, 0, 1.0 + i}}});
    ASSERT_GE(chart->GetSeries(1)->Count(), 2u);
    EXPECT_EQ(chart->GetSeries(1)->GetSample(0).value, 100) << "stacked on the first";
    chart->RemoveAllMetrics();
}

// ---- series and modes ------------------------------------------------------------------------

TEST_F(GraphChartTest, ModeChangeRebuildsTheSeriesOverTheSameBuffers)
{
    UI::Handle<GraphChart> chart = MakeChart();
    Buffer lower = MakeBuffer(L"a"), upper = MakeBuffer(L"b");
    for (double t : {90.0, 91.0, 92.0}) {
        lower->Add(1, t);
        upper->Add(10, t);
    }
    chart->AddMetric(lower);
    chart->AddMetric(upper);
    EXPECT_EQ(chart->GetSeries(1)->GetSample(2).value, 10);

    chart->SetMode(GraphChart::kStackedMode);
    ASSERT_EQ(chart->GetSeriesCount(), 2u);
    EXPECT_NE(dynamic_cast<MetricBufferStackVM*>(chart->GetSeries(0).get()), nullptr);
    EXPECT_EQ(chart->GetSeries(0)->GetBuffer(), lower);
    EXPECT_EQ(chart->GetSeries(1)->GetBuffer(), upper);
    const MetricSample top = chart->GetSeries(1)->GetSample(1);
    EXPECT_EQ(top.value, 11) << "the upper series stands on the lower";
    EXPECT_EQ(top.base, 1);

    chart->SetMode(GraphChart::kLineMode);
    EXPECT_EQ(dynamic_cast<MetricBufferStackVM*>(chart->GetSeries(0).get()), nullptr);
    EXPECT_EQ(chart->GetSeries(1)->GetSample(2).value, 10);
    EXPECT_EQ(upper->listeners.size(), 1u) << "the old models let go of their buffers";
}

// The button shows the mode a click switches to, only while stacking is allowed, beside the
// close button in the plot's corner.
TEST_F(GraphChartTest, ModeButtonShowsTheOtherModeAndSwitches)
{
    UI::Handle<GraphChart> chart = MakeChart();
    UI::ImageButton* button = chart->GetModeButton();
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->GetParent(), chart.Get());
    EXPECT_FALSE(button->IsVisible()) << "stacking is off";
    const int stackSprite = ui.Atlas().Find("orv/stackchart");
    EXPECT_EQ(button->GetSprite(UI::Window::kBackgroundLayer), stackSprite);
    const float outerWidth =
        button->GetSize().x + button->GetBorderLeft() + button->GetBorderRight();
    EXPECT_EQ(button->GetOuterPosition().x, outerWidth - 2);
    EXPECT_EQ(button->GetOuterPosition().y, -1);

    timeline.SetStackedChartsEnabled(true);
    EXPECT_TRUE(button->IsVisible());
    chart->AddMetric(MakeBuffer(L"a"));
    chart->AddMetric(MakeBuffer(L"b"));
    button->Click();
    EXPECT_EQ(chart->GetMode(), GraphChart::kStackedMode);
    EXPECT_NE(dynamic_cast<MetricBufferStackVM*>(chart->GetSeries(1).get()), nullptr);
    EXPECT_NE(button->GetSprite(UI::Window::kBackgroundLayer), stackSprite);
    // The clicks go round every mode of the table and back to line mode.
    std::set<int32_t> visited = {GraphChart::kLineMode, GraphChart::kStackedMode};
    for (size_t i = 2; i < GraphChart::GetModes().size(); ++i) {
        button->Click();
        visited.insert(chart->GetMode());
    }
    EXPECT_EQ(visited.size(), GraphChart::GetModes().size());
    button->Click();
    EXPECT_EQ(chart->GetMode(), GraphChart::kLineMode);
    EXPECT_EQ(button->GetSprite(UI::Window::kBackgroundLayer), stackSprite);

    timeline.SetStackedChartsEnabled(false);
    EXPECT_FALSE(button->IsVisible());
}

// From every mode of the table the button leads to another mode of the table, showing the
// picture of the mode it leads to (one picture a mode), so that no click takes a chart into a
// mode nothing draws.
TEST_F(GraphChartTest, ModeButtonLeadsToTheModeItShows)
{
    const std::vector<int32_t> modes = GraphChart::GetModes();
    ASSERT_GE(modes.size(), 2u);
    std::map<int32_t, int> pictureOf;  // the mode a click leads to -> the button's sprite
    timeline.SetStackedChartsEnabled(true);
    for (int32_t mode : modes) {
        SCOPED_TRACE(mode);
        UI::Handle<GraphChart> chart = MakeChart();
        chart->AddMetric(MakeBuffer(L"a"));
        chart->SetMode(mode);
        EXPECT_EQ(chart->GetSeriesCount(), 1u);
        UI::ImageButton* button = chart->GetModeButton();
        const int sprite = button->GetSprite(UI::Window::kBackgroundLayer);
        EXPECT_NE(sprite, UI::SpriteAtlas::kCheckerSprite);
        button->Click();
        const int32_t next = chart->GetMode();
        EXPECT_NE(next, mode);
        EXPECT_NE(std::find(modes.begin(), modes.end(), next), modes.end());
        EXPECT_EQ(pictureOf.emplace(next, sprite).first->second, sprite);
    }
    std::set<int> pictures;
    for (const auto& [next, sprite] : pictureOf) EXPECT_TRUE(pictures.insert(sprite).second);
}

// A mode the chart does not know holds no series, its button leads to line mode, and it colours
// series as lines.
TEST_F(GraphChartTest, AnUnknownModeShowsNothingAndLeadsToLineMode)
{
    struct Case {
        const char* name;
        int32_t mode;
        const char* sprite;
        int32_t next;
        size_t series;
    };
    const Case cases[] = {
        {"unknown above", 7, "orv/linechart", GraphChart::kLineMode, 0},
        {"unknown below", -1, "orv/linechart", GraphChart::kLineMode, 0},
    };
    timeline.SetStackedChartsEnabled(true);
    for (const Case& c : cases) {
        UI::Handle<GraphChart> chart = MakeChart();
        chart->AddMetric(MakeBuffer(L"a"));
        chart->SetMode(c.mode);
        EXPECT_EQ(chart->GetSeriesCount(), c.series) << c.name;
        UI::ImageButton* button = chart->GetModeButton();
        EXPECT_EQ(button->GetSprite(UI::Window::kBackgroundLayer), ui.Atlas().Find(c.sprite))
            << c.name;
        button->Click();
        EXPECT_EQ(chart->GetMode(), c.next) << c.name;
        EXPECT_EQ(GraphChart::SeriesColor(2, c.mode), ChartLineSeriesColor(2)) << c.name;
    }
}

TEST_F(GraphChartTest, SwitchingStackingOffReturnsStackedChartsToLines)
{
    timeline.SetStackedChartsEnabled(true);
    UI::Handle<GraphChart> stacked = MakeChart(), line = MakeChart();
    EXPECT_TRUE(stacked->IsStackedAllowed()) << "a new chart takes the timeline's flag";
    test::FakeMetricDrag drag({MakeBuffer(L"a"), MakeBuffer(L"b")}, L"Breakdown",
                              GraphChart::kStackedMode);
    stacked->OnDrop(drag, 0, 0);
    ASSERT_EQ(stacked->GetMode(), GraphChart::kStackedMode);
    ASSERT_EQ(stacked->GetTitle(), L"Breakdown");
    line->SetTitle(L"Kept");

    timeline.SetStackedChartsEnabled(false);
    EXPECT_FALSE(stacked->IsStackedAllowed());
    EXPECT_EQ(stacked->GetMode(), GraphChart::kLineMode);
    EXPECT_EQ(stacked->GetTitle(), L"");
    EXPECT_EQ(stacked->GetSeriesCount(), 2u);
    EXPECT_EQ(line->GetTitle(), L"Kept") << "a line chart keeps its title";
}

TEST_F(GraphChartTest, SeriesSubscribeTheChartToTicksAndGrowItsPreferredHeight)
{
    UI::Handle<GraphChart> chart = MakeChart();
    const float lineHeight = chart->GetLineHeight();
    ASSERT_GT(lineHeight, 0);
    const size_t ticks = ui.Context().GetWindowManager().GetTickCount();
    EXPECT_FALSE(chart->IsTicking());
    EXPECT_EQ(chart->GetPreferredSize().y, 4 * lineHeight);
    chart->AddMetric(MakeBuffer(L"a"));
    chart->AddMetric(MakeBuffer(L"b"));
    EXPECT_TRUE(chart->IsTicking());
    EXPECT_EQ(ui.Context().GetWindowManager().GetTickCount(), ticks + 1);
    EXPECT_EQ(chart->GetPreferredSize().y, 5 * lineHeight);
    chart->AddMetric(nullptr);
    EXPECT_EQ(chart->GetSeriesCount(), 2u);
    chart->RemoveAllMetrics();
    EXPECT_FALSE(chart->IsTicking());
    EXPECT_EQ(ui.Context().GetWindowManager().GetTickCount(), ticks);
    EXPECT_EQ(chart->GetPreferredSize().y, 4 * lineHeight);
}

// A chart out of view (one of thousands in a column) costs nothing a frame: no tick, no labels;
// back in view it ticks and shows the labels of now.
TEST_F(GraphChartTest, ChartsOutOfViewRestUntilTheyComeBack)
{
    UI::WindowManager& manager = ui.Context().GetWindowManager();
    const size_t ticks = manager.GetTickCount();
    UI::Handle<GraphChart> chart = MakeChart();
    EXPECT_TRUE(chart->IsInView()) << "a chart is in view unless told otherwise";
    chart->SetInView(false);
    Buffer buffer = MakeBuffer(L"a");
    Fill(*buffer, 10, 5, 0.1);
    chart->AddMetric(buffer);
    EXPECT_FALSE(chart->IsTicking());
    EXPECT_EQ(manager.GetTickCount(), ticks);
    EXPECT_EQ(chart->GetLabels(0).value, L"");
    manager.Tick(0.1f);
    EXPECT_EQ(chart->GetTargetLevel(), 0u) << "no tick, no fit";

    chart->SetInView(true);
    EXPECT_TRUE(chart->IsTicking());
    EXPECT_EQ(chart->GetLabels(0).value, FormatMetricValue(10));
    manager.Tick(0.1f);
    EXPECT_EQ(chart->GetTargetLevel(), 3u);

    buffer->Add(20, kNow + 0.1);
    chart->SetInView(false);
    EXPECT_FALSE(chart->IsTicking());
    EXPECT_EQ(manager.GetTickCount(), ticks);
    timeline.UpdateChartLabels();
    EXPECT_EQ(chart->GetLabels(0).value, FormatMetricValue(10)) << "kept while out of view";
    chart->RemoveAllMetrics();
    chart->SetInView(true);
    EXPECT_FALSE(chart->IsTicking()) << "nothing to tick for";
}

// A chart made no fits out of view; back in view it shows at once the axis of a chart that
// followed the same data all along, peaks that came and went while it was away included, with
// no glide from the level it left with.
TEST_F(GraphChartTest, ChartsBackInViewShowTheLevelOfAChartThatStayed)
{
    timeline.SetStackedChartsEnabled(true);
    UI::WindowManager& manager = ui.Context().GetWindowManager();
    struct Case {
        const char* name;
        int32_t mode;
        double peakSeconds;  // of values of 100 on values of 2, from 10 s on
    };
    const Case cases[] = {
        {"line", GraphChart::kLineMode, 3},
        {"stacked", GraphChart::kStackedMode, 0.5},
    };
    constexpr float kFrame = 1.0f / 60;
    for (const Case& c : cases) {
        std::vector<Buffer> buffers = {MakeBuffer(L"a"), MakeBuffer(L"b")};
        UI::Handle<GraphChart> stayed = MakeChart();
        UI::Handle<GraphChart> away = MakeChart();
        for (GraphChart* chart : {stayed.Get(), away.Get()}) {
            chart->SetMode(c.mode);
            for (const Buffer& buffer : buffers) chart->AddMetric(buffer);
        }
        const double start = timeline.GetNow();
        ASSERT_GT(stayed->GetVisibleDuration(), 5 + c.peakSeconds) << "the peak is in the plot";
        double clock = start;
        for (int frame = 0; clock < start + 15 + c.peakSeconds; ++frame) {
            clock = start + frame * double(kFrame);
            if (frame % 3 == 0) {
                const double t = clock - start;
                const bool peak = t >= 10 && t < 10 + c.peakSeconds;
                buffers[0]->Add(2, clock);
                buffers[1]->Add(peak ? 100 : 2, clock);
            }
            if (clock - start >= 9) away->SetInView(false);
            timeline.Update(clock, kFrame);
            manager.Tick(kFrame);
        }
        ASSERT_EQ(stayed->GetCurrentLevel(), 5u) << c.name << ": the peak's level, held";
        away->SetInView(true);
        manager.Tick(kFrame);
        EXPECT_EQ(away->GetCurrentLevel(), stayed->GetCurrentLevel()) << c.name;
        EXPECT_EQ(away->GetTargetLevel(), away->GetCurrentLevel()) << c.name << ": no glide";
        ASSERT_EQ(away->GetCurrentTicks().size(), 3u) << c.name;
        EXPECT_EQ(away->GetCurrentTicks()[2].value, stayed->GetCurrentTicks()[2].value) << c.name;
    }
}

// Every path by which a chart comes back to its data ends on the level those data call for, at
// once: frames that stopped while the window was covered, series emptied (a reconnect) and
// filled again, a mixed chart back in view. And every percent axis holds the values drawn, a
// brief one past 800 % and none of a series the chart does not draw.
TEST_F(GraphChartTest, AxesFollowTheirDataOnEveryPath)
{
    timeline.SetStackedChartsEnabled(true);
    UI::WindowManager& manager = ui.Context().GetWindowManager();
    struct Span {
        double from = 0, to = 0;  // seconds from the start
        bool Holds(double t) const { return t >= from && t < to; }
    };
    struct Series {
        std::wstring units;
        double value;  // wobbling by a tenth of itself
        double peak;   // instead, during the case's peak (0: none)
        bool isPublic = true;
    };
    struct Case {
        const char* name;
        int32_t mode;
        std::vector<Series> series;
        Span peak;
        Span covered;  // no frames run
        Span away;     // the chart is out of view
        Span empty;    // the buffers are emptied, then get no samples
        double end;
        unsigned level;
    };
    const int32_t line = GraphChart::kLineMode;
    const int32_t stacked = GraphChart::kStackedMode;
    const Case cases[] = {
        {"percent 30-50 with a brief 1,000", line, {{L"%", 40, 1000}}, {8, 9}, {}, {}, {}, 10, 7},
        {"percent with a brief 790", line, {{L"%", 40, 790}}, {8, 9}, {}, {}, {}, 10, 37},
        {"percent with a brief 810", line, {{L"%", 40, 810}}, {8, 9}, {}, {}, {}, 10, 7},
        {"a peak while the window was covered",
         line,
         {{L"ms", 2, 100}},
         {10, 13},
         {9, 15},
         {},
         {},
         15,
         5},
        {"a stacked peak while the window was covered",
         stacked,
         {{L"ms", 2, 0}, {L"ms", 2, 100}},
         {10, 13},
         {9, 15},
         {},
         {},
         15,
         5},
        {"emptied on 100, filled on 2",
         line,
         {{L"ms", 100, 2}},
         {11, 99},
         {},
         {},
         {10, 11},
         11.2,
         1},
        {"mixed, a brief 300 ms beside 50 %, stayed in view",
         line,
         {{L"ms", 10, 300}, {L"%", 50, 0}},
         {10, 11},
         {},
         {},
         {},
         12.5,
         32},
        {"mixed, a brief 300 ms beside 50 %, back in view",
         line,
         {{L"ms", 10, 300}, {L"%", 50, 0}},
         {10, 11},
         {},
         {9, 12.5},
         {},
         12.5,
         32},
        {"a hidden series does not count",
         line,
         {{L"%", 50, 0}, {L"%", 500, 0, false}},
         {},
         {},
         {},
         {},
         10,
         30},
        {"a stack draws its hidden series",
         stacked,
         {{L"%", 50, 0}, {L"%", 500, 0, false}},
         {},
         {},
         {},
         {},
         10,
         36},
    };
    constexpr float kFrame = 1.0f / 60;
    for (const Case& c : cases) {
        std::vector<Buffer> buffers;
        UI::Handle<GraphChart> chart = MakeChart();
        chart->SetMode(c.mode);
        for (const Series& s : c.series) {
            buffers.push_back(MakeBuffer(std::to_wstring(buffers.size()), s.units));
            buffers.back()->isPublic = s.isPublic;
            chart->AddMetric(buffers.back());
        }
        const double start = timeline.GetNow();
        double lastFrame = start;
        for (int step = 0;; ++step) {
            const double t = step * double(kFrame);
            const double clock = start + t;
            if (c.empty.Holds(t) && !c.empty.Holds(t - kFrame))
                for (const Buffer& buffer : buffers) buffer->Reset();
            for (size_t i = 0; i < buffers.size() && !c.empty.Holds(t); ++i) {
                const Series& s = c.series[i];
                const bool peak = s.peak != 0 && c.peak.Holds(t);
                buffers[i]->Add(peak ? s.peak : s.value * (1 + 0.1 * std::sin(t * 7)), clock);
            }
            // As the main window runs a frame: after a stop it tells the timeline, the charts
            // tick, then the timeline moves on and the column follows what is in view.
            if (!c.covered.Holds(t)) {
                if (c.covered.Holds(t - kFrame)) timeline.ResumeFrames(clock);
                manager.Tick(float(clock - lastFrame));
                timeline.Update(clock, float(clock - lastFrame));
                lastFrame = clock;
                chart->SetInView(!c.away.Holds(t));
            }
            if (t >= c.end) break;
        }
        ASSERT_GT(chart->GetVisibleDuration(), 9) << c.name;
        EXPECT_EQ(chart->GetCurrentLevel(), c.level) << c.name;
        EXPECT_EQ(chart->GetTargetLevel(), c.level) << c.name << ": shown at once";
    }
}

// A mixed chart keeps the kind of axis it took, through its own ticks and glides, while the share
// of its other series above the threshold under the top of 150 hovers about the raise fraction:
// beside a "%" series at 30, one at 10 that is 60 a fifth of the time, and a stack whose "ms"
// series is a fifth of the time above that threshold. A fit from level 0 on every choice would flip
// it with every crossing.
TEST_F(GraphChartTest, AMixedChartsKindOfAxisHoldsStill)
{
    using Random = std::mt19937;
    timeline.SetStackedChartsEnabled(true);
    UI::WindowManager& manager = ui.Context().GetWindowManager();
    struct Case {
        const char* name;
        int32_t mode;  // the "%" series stacked on the other one
        double rate;   // samples a second
        double seconds;
        double (*other)(Random& random);
    };
    const Case cases[] = {
        {"10 with 60 at p = 0.20, 100 Hz", GraphChart::kLineMode, 100, 110,
         [](Random& random) { return std::bernoulli_distribution(0.2)(random) ? 60.0 : 10.0; }},
        {"stacked, gaussian 50 +- 5.4 under 30 %, 60 Hz", GraphChart::kStackedMode, 60, 60,
         [](Random& random) { return std::normal_distribution<>(50, 5.4)(random); }},
    };
    constexpr float kFrame = 1.0f / 60;
    for (const Case& c : cases) {
        Random random(60);
        Buffer ms = MakeBuffer(L"ms", L"ms"), percent = MakeBuffer(L"percent", L"%");
        UI::Handle<GraphChart> chart = MakeChart();
        chart->SetMode(c.mode);
        chart->AddMetric(ms);
        chart->AddMetric(percent);
        ASSERT_GT(chart->GetVisibleDuration(), 9) << c.name;
        const double start = timeline.GetNow();
        int sample = 0;
        std::vector<unsigned> targets;  // each one the chart took
        for (int frame = 1; frame <= c.seconds / double(kFrame); ++frame) {
            const double t = frame * double(kFrame);
            for (; sample / c.rate <= t + 1e-9; ++sample) {
                ms->Add(c.other(random), start + sample / c.rate);
                percent->Add(30, start + sample / c.rate);
            }
            manager.Tick(kFrame);
            timeline.Update(start + t, kFrame);
            if (targets.empty() || chart->GetTargetLevel() != targets.back())
                targets.push_back(chart->GetTargetLevel());
        }
        EXPECT_LE(targets.size(), 3u) << c.name << ": from level 0 to the first kind, then once";
        EXPECT_EQ(IntegralScaler(0.2f).GetLevelValue(targets.back()), 150) << c.name;
    }
}

// Frames that are slow, or all slow at a low frame rate, leave the fit as it is: a chart shows the
// same axis for the same data at every frame rate. Only frames that stopped (the window was
// hidden, which the main window tells the timeline) make it show the level of its data at once.
TEST_F(GraphChartTest, TheFitHoldsAtEveryFrameRate)
{
    UI::WindowManager& manager = ui.Context().GetWindowManager();
    struct Case {
        const char* name;
        double value;
        double peak;                // instead of the value from each whole peakEvery seconds on
        double peakEvery, peakFor;  // seconds
        double fps;
        std::vector<double> slowAt;  // seconds: a frame of 0.6 s begins there
        bool stopped;                // the slow frames are stops of the frames
        float top;                   // of the level shown at the end
    };
    const Case cases[] = {
        {"10 with spikes of 300, 60 fps", 10, 300, 3, 0.2, 60, {}, false, 20},
        {"10 with spikes of 300, three 0.6 s frames", 10, 300, 3, 0.2, 60, {4, 7, 10}, false, 20},
        {"10 with spikes of 300, three stops of 0.6 s", 10, 300, 3, 0.2, 60, {4, 7, 10}, true, 400},
        {"2 with a 5 % spike of 100, 60 fps", 2, 100, 10, 0.5, 60, {}, false, 3},
        {"2 with a 5 % spike of 100, 2 fps", 2, 100, 10, 0.5, 2, {}, false, 3},
        {"2 with a 5 % spike of 100, 1 fps", 2, 100, 10, 0.5, 1, {}, false, 3},
    };
    constexpr double kStep = 1.0 / 120;
    for (const Case& c : cases) {
        const Buffer buffer = MakeBuffer(L"a", L"ms");
        UI::Handle<GraphChart> chart = MakeChart();
        chart->AddMetric(buffer);
        const double start = timeline.GetNow();
        double lastFrame = start;
        double nextFrame = start;
        size_t slow = 0;
        bool resume = false;
        for (int step = 0; step * kStep <= 12.5; ++step) {
            const double t = step * kStep;
            const double clock = start + t;
            const bool peak = t >= c.peakEvery && std::fmod(t, c.peakEvery) < c.peakFor;
            buffer->Add(peak ? c.peak : c.value * (1 + 0.1 * std::sin(t * 7)), clock);
            if (clock + 1e-9 < nextFrame) continue;
            if (resume) timeline.ResumeFrames(clock);
            manager.Tick(float(clock - lastFrame));
            timeline.Update(clock, float(clock - lastFrame));
            lastFrame = clock;
            nextFrame = clock + 1 / c.fps;
            resume = false;
            if (slow < c.slowAt.size() && t >= c.slowAt[slow]) {
                nextFrame = clock + 0.6;
                resume = c.stopped;
                ++slow;
            }
        }
        ASSERT_GT(chart->GetVisibleDuration(), 9.5) << c.name;
        IntegralScaler scaler(0.2f);
        EXPECT_EQ(scaler.GetLevelValue(chart->GetTargetLevel()), c.top) << c.name;
    }
}

TEST_F(GraphChartTest, ChartsEnterAndLeaveTheTimeline)
{
    UI::Handle<GraphChart> first = MakeChart();
    {
        UI::Handle<GraphChart> second = MakeChart();
        ASSERT_EQ(timeline.GetChartCount(), 2u);
        EXPECT_EQ(timeline.GetChart(1), second.Get());
    }
    ASSERT_EQ(timeline.GetChartCount(), 1u);
    EXPECT_EQ(timeline.GetChart(0), first.Get());
}

// ---- labels ----------------------------------------------------------------------------------

TEST_F(GraphChartTest, LabelsShowLowValueAndHighOfTheVisibleDuration)
{
    UI::Handle<GraphChart> chart = MakeChart();
    Buffer buffer = MakeBuffer(L"a");
    buffer->Add(MetricSample{-50, 900, 0, 0, kNow - 60});  // long before the plot's left edge
    buffer->Add(MetricSample{2, 8, 5, 0, kNow - 2});
    buffer->Add(MetricSample{1, 3, 2.5, 0, kNow - 1});
    Buffer empty = MakeBuffer(L"b");
    chart->AddMetric(buffer);
    chart->AddMetric(empty);
    const GraphChart::Labels& labels = chart->GetLabels(0);
    EXPECT_EQ(labels.low, L"L:" + FormatMetricValue(1));
    EXPECT_EQ(labels.value, FormatMetricValue(2.5));
    EXPECT_EQ(labels.high, L"H:" + FormatMetricValue(8));
    EXPECT_EQ(chart->GetLabels(1).value, L"");

    buffer->Reset();
    chart->UpdateLabels();
    EXPECT_EQ(chart->GetLabels(0).low, L"");
    EXPECT_EQ(chart->GetLabels(0).value, L"");
    EXPECT_EQ(chart->GetLabels(0).high, L"");
}

// Each row of a stacked chart names one metric and shows its own value, lowest and highest,
// while the areas stay stacked.
TEST_F(GraphChartTest, StackedLabelsShowEachSeriesOwnValues)
{
    UI::Handle<GraphChart> chart = MakeChart();
    chart->SetMode(GraphChart::kStackedMode);
    const double own[] = {10, 11, 12};
    for (double value : own) {
        Buffer buffer = MakeBuffer(std::to_wstring(value));
        for (double t = kNow - 3; t <= kNow; t += 0.5)
            buffer->Add(MetricSample{value - 1, value + 2, value, 0, t});
        chart->AddMetric(buffer);
    }
    chart->UpdateLabels();
    for (size_t i = 0; i < 3; ++i) {
        const GraphChart::Labels& labels = chart->GetLabels(i);
        EXPECT_EQ(labels.low, L"L:" + FormatMetricValue(own[i] - 1)) << "row " << i;
        EXPECT_EQ(labels.value, FormatMetricValue(own[i])) << "row " << i;
        EXPECT_EQ(labels.high, L"H:" + FormatMetricValue(own[i] + 2)) << "row " << i;
    }
    const MetricBufferViewModel& top = *chart->GetSeries(2);
    EXPECT_EQ(top.GetSample(int32_t(top.Count() - 1)).value, 33) << "the top area stays stacked";
}

TEST_F(GraphChartTest, LabelTextsNameUnitsAndInactiveSeries)
{
    // Colours that read on the badge as they are.
    ScopedSetting minColor(Chart().min_color, double(int32_t(0xFF20E0E0)));
    ScopedSetting maxColor(Chart().max_color, double(int32_t(0xFF20E0E1)));
    struct Case {
        const char* name;
        std::wstring units;
        bool available;
        bool isPublic;
        bool privateShown;
        std::wstring text;
        bool active;
    };
    const Case cases[] = {
        {"percent", L"%", true, true, false, L"Load %", true},
        {"other units", L"ms", true, true, false, L"Load, ms", true},
        {"no units", L"", true, true, false, L"Load", true},
        {"left the server's list", L"ms", false, true, false, L"Load, ms (inactive)", false},
        {"private, hidden", L"", true, false, false, L"Load (inactive)", false},
        {"private, shown", L"", true, false, true, L"Load", true},
    };
    for (const Case& c : cases) {
        timeline.SetPrivateMetricsEnabled(c.privateShown);
        UI::Handle<GraphChart> chart = MakeChart();
        Buffer buffer = MakeBuffer(L"a", c.units);
        buffer->name = L"Load";
        buffer->available = c.available;
        buffer->isPublic = c.isPublic;
        Fill(*buffer, 5, 2, 0.5);
        chart->AddMetric(buffer);
        Paint(*chart);
        // A grey or a series colour too dark for the badge is lifted until it reads there.
        const uint32_t under =
            test::BlendOver(test::CentreTexel(ui, "orv/badge"), test::CentreTexel(ui, "orv/chart"));
        const uint32_t color =
            UI::ReadableOn(c.active ? 0xFF000000 | ChartLineSeriesColor(0) : 0xFF7F7F7F, under);
        EXPECT_EQ(CharactersOfColor(color), c.text.size()) << c.name;
        EXPECT_EQ(CharactersOfColor(0xFF20E0E0),
                  c.active ? (L"L:" + FormatMetricValue(5)).size() : 0)
            << c.name << ": the low text";
        const bool drawn = !StripsOfColor(0xDF000000 | ChartLineSeriesColor(0)).empty();
        EXPECT_EQ(drawn, c.isPublic || c.privateShown) << c.name << ": the line";
    }
}

// Every text of the label rows reads on what lies under it, the badge over the chart's own
// background as the renderer got them: each colour of the palette as a series name in either
// mode, an inactive series' grey name, the low, value and high texts, and the title. A name keeps
// the hue of its series' colour, which the plot draws unchanged (LineSeriesColoursAndOrder).
TEST_F(GraphChartTest, EveryLabelTextReadsOnTheBadge)
{
    timeline.SetStackedChartsEnabled(true);
    const size_t entries = std::size(kDefaultChartColors);
    struct Case {
        const char* name;
        int32_t mode;
        size_t series;
        bool available;
    };
    const Case cases[] = {
        {"line series of every entry", GraphChart::kLineMode, entries, true},
        {"stacked series of every entry after the outline's", GraphChart::kStackedMode, entries - 1,
         true},
        {"inactive series", GraphChart::kLineMode, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UI::Handle<GraphChart> chart = MakeChart(900, 400);
        std::vector<Buffer> buffers;
        for (size_t i = 0; i < c.series; ++i) {
            buffers.push_back(MakeBuffer(std::to_wstring(i), L"ms"));
            buffers.back()->name = L"Series " + std::to_wstring(i);
            buffers.back()->available = c.available;
            Fill(*buffers.back(), 5 + double(i), 2, 0.5);
        }
        test::FakeMetricDrag drag(buffers, L"Title", c.mode);
        chart->OnDrop(drag, 0, 0);
        ASSERT_EQ(chart->GetMode(), c.mode);
        Paint(*chart);
        const uint32_t under =
            test::BlendOver(test::CentreTexel(ui, "orv/badge"), test::CentreTexel(ui, "orv/chart"));
        const float top = chart->GetSize().y - float(c.series) * chart->GetLineHeight();
        size_t names = 0, others = 0;
        for (const test::DrawnText& text : test::DrawnTexts(ui)) {
            if (text.y < top) continue;  // the ticks beside the plot
            EXPECT_GE(test::ContrastRatio(text.color, under), 4.5)
                << std::hex << text.color << " on " << under << ": " << Utf8::FromWide(text.text);
            if (text.text.rfind(L"Series", 0) != 0) {
                ++others;
                continue;
            }
            const uint32_t series = GraphChart::SeriesColor(names, c.mode);
            if (c.available) {
                EXPECT_NEAR(test::Hue(text.color), test::Hue(series), 3) << "row " << names;
                EXPECT_GE(test::Saturation(text.color), test::Saturation(series) / 2)
                    << "row " << names;
            }
            ++names;
        }
        EXPECT_EQ(names, c.series);
        EXPECT_EQ(others, c.series * (c.available ? 3 : 0) + 1) << "low, value, high; the title";
    }
}

// The title sits between the labels and the values when it fits there and in the label area.
TEST_F(GraphChartTest, TitleOnlyWhereItFits)
{
    timeline.SetStackedChartsEnabled(true);
    struct Case {
        const char* name;
        float width;
        size_t series;
        bool drawn;
    };
    const Case cases[] = {
        {"wide chart", 600, 2, true},
        {"too narrow left of the values", 300, 2, false},
        {"one label row is no higher than the text", 600, 1, false},
    };
    for (const Case& c : cases) {
        UI::Handle<GraphChart> chart = MakeChart(c.width, 200);
        std::vector<Buffer> buffers;
        for (size_t i = 0; i < c.series; ++i) buffers.push_back(MakeBuffer(std::to_wstring(i)));
        test::FakeMetricDrag drag(buffers, L"Title", GraphChart::kStackedMode);
        chart->OnDrop(drag, 0, 0);
        chart->SetTitle(L"Title");
        Paint(*chart);
        EXPECT_EQ(CharactersOfColor(0xFF000000 | ChartOutlineColor()), c.drawn ? 5u : 0u) << c.name;
    }
}

// ---- prompt ----------------------------------------------------------------------------------

TEST_F(GraphChartTest, PromptInvitesDropsAndAppends)
{
    const uint32_t prompt = 0x7F102030;
    timeline.SetPromptColor(prompt);
    const std::wstring shortPrompt = L"Drag&Drop a metric here";
    const std::wstring longPrompt = L"Drag&Drop a metric here. Hold Ctrl to append";
    struct Case {
        const char* name;
        size_t series;
        bool dragging;
        std::wstring expected;
    };
    const Case cases[] = {
        {"empty", 0, false, shortPrompt},      {"empty while dragging", 0, true, shortPrompt},
        {"one series", 1, false, L""},         {"one series while dragging", 1, true, longPrompt},
        {"three series", 3, true, longPrompt}, {"four series", 4, true, shortPrompt},
    };
    for (const Case& c : cases) {
        UI::Handle<GraphChart> chart = MakeChart(600, 200);
        for (size_t i = 0; i < c.series; ++i) chart->AddMetric(MakeBuffer(std::to_wstring(i)));
        test::FakeMetricDrag drag({MakeBuffer(L"x")});
        if (c.dragging) chart->AcceptsDrag(drag);
        Paint(*chart);
        const auto quads = QuadsOfColor(UI::ReadableOn(prompt, test::CentreTexel(ui, "orv/chart")));
        ASSERT_EQ(quads.size(), c.expected.size()) << c.name;
        if (quads.empty()) continue;
        // Centred on the plot.
        const UI::Rect plot = timeline.GetPlotRect(*chart);
        float left = 1e9f, right = -1e9f;
        for (const auto& q : quads) {
            left = std::min(left, q.rect.x);
            right = std::max(right, q.rect.x + q.rect.width);
        }
        EXPECT_NEAR((left + right) / 2, plot.x + plot.width / 2, 4) << c.name;
    }
}

// The drop prompt lies on an opaque plate of its own, drawn over everything else the chart
// shows (the drop highlight, areas, bands), and reads on it in whatever colour the timeline's
// pulse gives it: at rest, at the pulse's faintest and brightest, an alpha far below them and a
// dark colour from the settings.
TEST_F(GraphChartTest, ThePromptReadsOnItsPlateOverWhateverTheChartShows)
{
    timeline.SetStackedChartsEnabled(true);
    const uint32_t promptColors[] = {0x7FFFFFFF, 0xFEFFFFFF, 0x3FFFFFFF, 0x7F102030};
    enum class Under { kChart, kHighlight, kStackedAreas, kLines };
    struct Case {
        const char* name;
        Under under;
    };
    const Case cases[] = {
        {"an empty chart at rest", Under::kChart},
        {"the drop highlight of an empty chart", Under::kHighlight},
        {"stacked areas under the drop highlight", Under::kStackedAreas},
        {"a line chart's series while a drag goes elsewhere", Under::kLines},
    };
    const uint32_t page = ui.Font("ui/font/main")->GetTexture();
    const UI::SpriteAtlas& atlas = ui.Atlas();
    const UI::SpriteEntry& plateSprite = atlas.GetSprite(atlas.Find("orv/rounded_rect"));
    const uint32_t plateSlot = uint32_t(atlas.GetSheet(plateSprite.sheet).textureId);
    const uint32_t plateTexel = test::CentreTexel(ui, "orv/rounded_rect");
    for (const Case& c : cases) {
        UI::Handle<GraphChart> chart = MakeChart(600, 200);
        test::FakeMetricDrag other({MakeBuffer(L"other")});
        if (c.under == Under::kStackedAreas || c.under == Under::kLines) {
            std::vector<Buffer> buffers{MakeBuffer(L"a"), MakeBuffer(L"b")};
            for (const Buffer& b : buffers) Fill(*b, 10, 2, 0.1);
            const int32_t mode =
                c.under == Under::kLines ? GraphChart::kLineMode : GraphChart::kStackedMode;
            test::FakeMetricDrag drop(buffers, L"", mode);
            chart->OnDrop(drop, 0, 0);
            ASSERT_EQ(chart->GetMode(), mode) << c.name;
        }
        if (c.under != Under::kChart) {
            ASSERT_TRUE(chart->AcceptsDrag(other)) << c.name;
        }
        if (c.under == Under::kHighlight || c.under == Under::kStackedAreas) {
            ASSERT_TRUE(chart->OnDragOver(UI::Container::kClientRegion, other, 5, 5)) << c.name;
        }
        for (const uint32_t color : promptColors) {
            timeline.SetPromptColor(color);
            Paint(*chart);
            const auto& quads = ui.render.quads;
            // The plate: the last quads before the prompt's glyphs, which end the painting.
            size_t end = quads.size();
            while (end > 0 && quads[end - 1].slot == page) --end;
            size_t begin = end;
            while (begin > 0 && quads[begin - 1].slot == plateSlot &&
                   quads[begin - 1].index >= plateSprite.firstRect &&
                   quads[begin - 1].index <
                       plateSprite.firstRect + 1 + UI::SpriteAtlas::kPiecesPerFrame)
                --begin;
            ASSERT_LT(begin, end) << c.name << std::hex << ", " << color << ": no plate";
            UI::Rect plate = quads[begin].rect, text = quads[end].rect;
            const auto unite = [](UI::Rect& box, const UI::Rect& r) {
                const float right = std::max(box.x + box.width, r.x + r.width);
                const float bottom = std::max(box.y + box.height, r.y + r.height);
                box.x = std::min(box.x, r.x);
                box.y = std::min(box.y, r.y);
                box.width = right - box.x;
                box.height = bottom - box.y;
            };
            for (size_t i = begin; i < end; ++i) {
                unite(plate, quads[i].rect);
                EXPECT_EQ(quads[i].color >> 24, 0xFFu) << c.name << ": an opaque plate";
                EXPECT_EQ(quads[i].color, quads[begin].color) << c.name << ": of one colour";
            }
            for (size_t i = end; i < quads.size(); ++i)
                if (quads[i].rect.width > 0) unite(text, quads[i].rect);
            EXPECT_LE(plate.x, text.x - 2) << c.name;
            EXPECT_LE(plate.y, text.y) << c.name;
            EXPECT_GE(plate.x + plate.width, text.x + text.width + 2) << c.name;
            EXPECT_GE(plate.y + plate.height, text.y + text.height) << c.name;
            const uint32_t under = test::BlendOver(test::Tinted(plateTexel, quads[begin].color),
                                                   test::CentreTexel(ui, "orv/chart"));
            for (size_t i = end; i < quads.size(); ++i) {
                const uint32_t drawn = test::BlendOver(quads[i].color, under);
                ASSERT_GE(test::ContrastRatio(drawn, under), UI::kTextContrast)
                    << c.name << std::hex << ", prompt colour " << color << ": " << drawn << " on "
                    << under;
            }
        }
    }
}

TEST_F(GraphChartTest, HoverTintsTheWholeChart)
{
    UI::Handle<GraphChart> chart = MakeChart(600, 200);
    test::FakeMetricDrag drag({MakeBuffer(L"x")});
    Paint(*chart);
    EXPECT_TRUE(QuadsOfColor(0x8FFFFFFF).empty());
    ASSERT_TRUE(chart->OnDragOver(UI::Container::kClientRegion, drag, 5, 5));
    Paint(*chart);
    const auto tint = QuadsOfColor(0x8FFFFFFF);
    ASSERT_FALSE(tint.empty());
    float right = 0, bottom = 0;
    for (const auto& q : tint) {
        right = std::max(right, q.rect.x + q.rect.width);
        bottom = std::max(bottom, q.rect.y + q.rect.height);
    }
    EXPECT_EQ(right, 600);
    EXPECT_EQ(bottom, 200);
    chart->OnDragLeave();
    EXPECT_FALSE(chart->IsHovered());
}

// ---- scale -----------------------------------------------------------------------------------

TEST_F(GraphChartTest, ScaleRisesWithATransitionAndCrossFadedTicks)
{
    ScopedSetting transition(Chart().scale_transition_time, 0.7);
    UI::Handle<GraphChart> chart = MakeChart(600, 201);
    Buffer buffer = MakeBuffer(L"a");
    Fill(*buffer, 10, 5, 0.1);
    chart->AddMetric(buffer);
    EXPECT_EQ(chart->GetCurrentLevel(), 0u);

    chart->OnTick(0.35f);
    EXPECT_EQ(chart->GetCurrentLevel(), 0u);
    EXPECT_EQ(chart->GetTargetLevel(), 3u) << "maxima of 10 need the level of top 20";
    ASSERT_EQ(chart->GetTargetTicks().size(), 3u);
    EXPECT_EQ(chart->GetTargetTicks()[2].text, FormatMetricValue(20));

    // Half way (smoothstep 0.5) the top is the geometric mean of 1 and 20; both tick sets show
    // at half strength.
    Paint(*chart);
    const UI::Rect plot = timeline.GetPlotRect(*chart);
    const float scale = (plot.height - 1) / std::sqrt(20.0f);
    const float middleOfLevel0 = plot.height - 1 - 0.5f * scale;
    const auto currentLines = QuadsOfColor(0x1FFFFFFF);  // white, alpha (255 - 128) / 4
    ASSERT_EQ(currentLines.size(), 2u) << "0.5 and 1: the tick at 0 draws no line";
    EXPECT_NEAR(currentLines[0].rect.y, middleOfLevel0, 0.01);
    EXPECT_EQ(currentLines[0].rect.width, plot.width);
    EXPECT_TRUE(QuadsOfColor(0x20FFFFFF).empty()) << "10 and 20 lie above the plot yet";

    buffer->Add(1e6, kNow + 0.01);
    chart->OnTick(0.3f);
    EXPECT_EQ(chart->GetTargetLevel(), 3u) << "no new level while a transition runs";
    chart->OnTick(0.1f);
    EXPECT_EQ(chart->GetCurrentLevel(), 3u);
    EXPECT_TRUE(chart->GetTargetTicks().empty());
    EXPECT_EQ(chart->GetCurrentTicks()[2].value, 20);
}

TEST_F(GraphChartTest, PercentSeriesUsePercentLevels)
{
    timeline.SetStackedChartsEnabled(true);
    struct Case {
        const char* name;
        std::vector<std::pair<std::wstring, double>> series;  // units, value
        bool stackedSummed;
        unsigned level;
        bool fits;  // whether FitLevel is asked
    };
    const Case cases[] = {
        {"one percent series", {{L"%", 50}}, false, 30, false},
        {"two percent series in lines", {{L"%", 50}, {L"%", 50}}, false, 30, false},
        {"three stacked summed percent series",
         {{L"%", 50}, {L"%", 50}, {L"%", 50}},
         true,
         32,
         false},
        {"percent with small other values", {{L"%", 50}, {L"ms", 30}}, false, 30, true},
        {"percent with other values on the level of top 150",
         {{L"%", 50}, {L"ms", 100}},
         false,
         5,
         true},
        {"percent with large other values", {{L"%", 50}, {L"ms", 1000}}, false, 7, true},
        {"no percent", {{L"ms", 1000}}, false, 7, true},
    };
    for (const Case& c : cases) {
        Fits fits;
        UI::Handle<GraphChart> chart = MakeChart(600, 200, std::make_unique<CountingScaler>(&fits));
        std::vector<Buffer> buffers;
        for (const auto& [units, value] : c.series) {
            buffers.push_back(MakeBuffer(std::to_wstring(buffers.size()), units));
            Fill(*buffers.back(), value, 5, 0.1);
        }
        test::FakeMetricDrag drag(
            buffers, L"Group", c.stackedSummed ? GraphChart::kStackedMode : GraphChart::kLineMode,
            c.stackedSummed);
        chart->OnDrop(drag, 0, 0);
        SettleScale(*chart);
        EXPECT_EQ(chart->GetCurrentLevel(), c.level) << c.name;
        EXPECT_EQ(fits.count != 0, c.fits) << c.name;
    }
}

// Every series drawn stays inside the plot, whatever its units: a percent axis takes the
// smallest row that holds the values drawn (at least a row a series when a stack sums them),
// the ordinary levels take over past 800 %, and a stack's axis fits its whole top.
TEST_F(GraphChartTest, PercentAxesHoldEveryValueDrawn)
{
    timeline.SetStackedChartsEnabled(true);
    struct Case {
        const char* name;
        std::vector<std::pair<std::wstring, double>> series;  // bottom first: units, value
        int32_t mode;                                         // stacked ones sum their maximum
        unsigned level;
    };
    const int32_t line = GraphChart::kLineMode;
    const int32_t stacked = GraphChart::kStackedMode;
    const Case cases[] = {
        {"percent, line, under 100", {{L"%", 50}, {L"%", 60}}, line, 30},
        {"percent, line, 350", {{L"%", 50}, {L"%", 350}}, line, 33},
        {"percent, line, 1000", {{L"%", 50}, {L"%", 1000}}, line, 7},
        {"percent, stacked, 70 in all", {{L"%", 30}, {L"%", 40}}, stacked, 31},
        {"percent, stacked, 350 in all", {{L"%", 150}, {L"%", 200}}, stacked, 33},
        {"percent, stacked, 1100 in all", {{L"%", 500}, {L"%", 600}}, stacked, 8},
        {"mixed, line, under 100", {{L"ms", 30}, {L"%", 50}}, line, 30},
        {"mixed, line, 350", {{L"ms", 30}, {L"%", 350}}, line, 33},
        {"mixed, line, 1000", {{L"ms", 30}, {L"%", 1000}}, line, 7},
        {"mixed, line, large others", {{L"ms", 1000}, {L"%", 50}}, line, 7},
        {"mixed, stacked, 80 in all", {{L"ms", 30}, {L"%", 50}}, stacked, 30},
        {"mixed, stacked, 330 in all", {{L"ms", 30}, {L"%", 300}}, stacked, 33},
        {"mixed, stacked, 930 in all", {{L"ms", 30}, {L"%", 900}}, stacked, 7},
        {"mixed, stacked, 180 in all", {{L"ms", 130}, {L"%", 50}}, stacked, 6},
        {"none, line", {{L"ms", 30}, {L"ms", 1000}}, line, 7},
        {"none, stacked, 1030 in all", {{L"ms", 30}, {L"ms", 1000}}, stacked, 7},
    };
    for (const Case& c : cases) {
        UI::Handle<GraphChart> chart = MakeChart(600, 200);
        std::vector<Buffer> buffers;
        double highest = 0;
        for (const auto& [units, value] : c.series) {
            buffers.push_back(MakeBuffer(std::to_wstring(buffers.size()), units));
            Fill(*buffers.back(), value, 5, 0.1);
            highest = c.mode == stacked ? highest + value : std::max(highest, value);
        }
        test::FakeMetricDrag drag(buffers, L"Group", c.mode, c.mode == stacked);
        chart->OnDrop(drag, 0, 0);
        SettleScale(*chart);
        EXPECT_EQ(chart->GetCurrentLevel(), c.level) << c.name;
        EXPECT_GE(IntegralScaler(0.2f).GetLevelValue(chart->GetCurrentLevel()), highest)
            << c.name << ": the highest value drawn lies inside the plot";
    }
}

// A stacked chart's axis fits the top of the drawn stack: k series of 10 reach 10 k, not
// 10 (1 + 2 + ... + k).
TEST_F(GraphChartTest, StackedAxisFitsTheTopOfTheStack)
{
    timeline.SetStackedChartsEnabled(true);
    struct Case {
        const char* name;
        std::wstring units;
        std::vector<double> values;  // bottom first
        unsigned level;
    };
    const Case cases[] = {
        {"one series of 10", L"ms", {10}, 3},
        {"two of 10 reach 20", L"ms", {10, 10}, 3},
        {"three of 10 reach 30", L"ms", {10, 10, 10}, 4},
        {"four of 10 reach 40", L"ms", {10, 10, 10, 10}, 4},
        {"1, 2 and 4 reach 7", L"ms", {1, 2, 4}, 2},
        {"5 on 30 reaches 35", L"ms", {30, 5}, 4},
        {"three percent series", L"%", {50, 50, 50}, 32},
    };
    for (const Case& c : cases) {
        UI::Handle<GraphChart> chart = MakeChart(600, 200);
        std::vector<Buffer> buffers;
        for (double value : c.values) {
            buffers.push_back(MakeBuffer(std::to_wstring(buffers.size()), c.units));
            Fill(*buffers.back(), value, 5, 0.1);
        }
        test::FakeMetricDrag drag(buffers, L"Breakdown", GraphChart::kStackedMode, true);
        chart->OnDrop(drag, 0, 0);
        ASSERT_EQ(chart->GetMode(), GraphChart::kStackedMode) << c.name;
        SettleScale(*chart);
        EXPECT_EQ(chart->GetCurrentLevel(), c.level) << c.name;
    }
}

// Series of a stack that arrive at different times: every level holds a point at each time of
// the levels below, so an upper level holds k times the points of the bottom one. The axis still
// fits the highest stack on screen, which lies early in the plot here (the values were higher
// 6 to 8.5 s ago), and every level still holds the whole time the plot shows.
TEST_F(GraphChartTest, StackedAxisAndHistoryCoverThePlotWhateverTheSampleTimes)
{
    constexpr double kRate = 1000;
    constexpr double kFed = 12;
    for (size_t k = 2; k <= 8; ++k) {
        for (const bool apart : {false, true}) {
            const std::string name =
                std::to_string(k) + " series at " + (apart ? "different" : "equal") + " times";
            UI::Handle<GraphChart> chart = MakeChart(600, 200);
            chart->SetMode(GraphChart::kStackedMode);
            std::vector<Buffer> buffers;
            for (size_t i = 0; i < k; ++i) {
                buffers.push_back(MakeBuffer(std::to_wstring(i), L"ms"));
                chart->AddMetric(buffers.back());
            }
            const double visible = chart->GetVisibleDuration();
            ASSERT_GT(visible, 8.5) << name;
            for (int j = int(kFed * kRate); j >= 0; --j) {
                const double t = kNow - j / kRate;
                const double value = t > kNow - 8.5 && t < kNow - 6 ? 20 : 5;
                for (size_t i = 0; i < k; ++i)
                    buffers[i]->Add(value, t - (apart ? double(i) / (double(k) * kRate) : 0));
            }
            SettleScale(*chart);

            const MetricBufferViewModel& top = *chart->GetSeries(k - 1);
            double highest = 0;
            for (uint32_t n = top.Count();
                 n-- > 0 && top.GetTimestamp(int32_t(n)) >= kNow - visible;)
                highest = std::max(highest, top.GetSample(int32_t(n)).value);
            EXPECT_DOUBLE_EQ(highest, 20.0 * double(k)) << name;
            EXPECT_EQ(chart->GetCurrentLevel(), IntegralScaler(0.2f).FindLevel(highest)) << name;
            for (size_t i = 0; i < k; ++i)
                EXPECT_LE(chart->GetSeries(i)->GetTimestamp(0), kNow - visible)
                    << name << ": level " << i << " holds less than the plot shows";
        }
    }
}

// The scaler judges the series that are not in percent and have a sample within the time the
// plot shows, over that time but at least 3 s, so that a narrow chart's axis doesn't follow
// every spike.
TEST_F(GraphChartTest, FitsSeeFreshSeriesOverAtLeastThreeSeconds)
{
    struct Series {
        std::wstring units;
        double silentFor;  // seconds since its newest sample; negative: no samples
    };
    struct Case {
        const char* name;
        float width;
        std::vector<Series> series;
        size_t fitted;
        bool threeSeconds;  // else the visible duration
    };
    const Case cases[] = {
        {"a wide plot: its visible duration", 600, {{L"ms", 0}}, 1, false},
        {"a narrow plot: 3 s", 120, {{L"ms", 0}}, 1, true},
        {"silent for longer than a narrow plot shows", 120, {{L"ms", 0}, {L"ms", 2}}, 1, true},
        {"silent for less than a wide plot shows", 600, {{L"ms", 0}, {L"ms", 2}}, 2, false},
        {"percent and empty series", 600, {{L"ms", 0}, {L"%", 0}, {L"ms", -1}}, 1, false},
    };
    for (const Case& c : cases) {
        Fits fits;
        UI::Handle<GraphChart> chart =
            MakeChart(c.width, 200, std::make_unique<CountingScaler>(&fits));
        for (const Series& s : c.series) {
            Buffer buffer = MakeBuffer(std::to_wstring(chart->GetSeriesCount()), s.units);
            for (double t = kNow - 5; s.silentFor >= 0 && t <= kNow - s.silentFor + 1e-9; t += 0.1)
                buffer->Add(1, t);
            chart->AddMetric(buffer);
        }
        const double visible = chart->GetVisibleDuration();
        ASSERT_EQ(visible < 3, c.threeSeconds) << c.name;
        chart->OnTick(0.01f);
        ASSERT_EQ(fits.count, 1) << c.name;
        EXPECT_EQ(fits.series, c.fitted) << c.name;
        EXPECT_DOUBLE_EQ(fits.window, c.threeSeconds ? 3 : visible) << c.name;
    }
}

TEST_F(GraphChartTest, ChartsWithoutSamplesKeepTheirLevel)
{
    Fits fits;
    UI::Handle<GraphChart> chart = MakeChart(600, 200, std::make_unique<CountingScaler>(&fits));
    chart->AddMetric(MakeBuffer(L"a"));
    chart->OnTick(0.1f);
    EXPECT_EQ(fits.count, 0);
    EXPECT_EQ(chart->GetTargetLevel(), 0u);
}

// All plots of a timeline share the widest tick column, so their right edges align.
TEST_F(GraphChartTest, PlotsShareTheWidestTickColumn)
{
    UI::Handle<GraphChart> small = MakeChart(600, 200), large = MakeChart(600, 200);
    Buffer a = MakeBuffer(L"a"), b = MakeBuffer(L"b");
    Fill(*a, 10, 5, 0.1);
    Fill(*b, 15000, 5, 0.1);
    small->AddMetric(a);
    large->AddMetric(b);
    SettleScale(*small);
    SettleScale(*large);
    ASSERT_EQ(large->GetCurrentLevel(), 10u);
    const float blank = TextWidth(L" ");
    EXPECT_EQ(small->GetTickColumnWidth(), TextWidth(FormatMetricValue(20)) + blank);
    EXPECT_EQ(large->GetTickColumnWidth(), TextWidth(FormatMetricValue(22000)) + blank);
    const float lineHeight = small->GetLineHeight();
    for (GraphChart* chart : {small.Get(), large.Get()}) {
        const UI::Rect plot = timeline.GetPlotRect(*chart);
        EXPECT_EQ(plot.width, 600 - large->GetTickColumnWidth());
        EXPECT_EQ(plot.height, 200 - lineHeight);
    }
}

// ---- painting --------------------------------------------------------------------------------

// Fault mended: 1 kHz samples overran the vertex buffers sized one point per pixel. Now 20 s
// of them draw within a bound set by the plot width, and the band reaches the plot's left edge.
// Whatever else a mode draws, each series shows in its own colour: one line a series is enough.
TEST_F(GraphChartTest, MoreSamplesThanPixelsDrawWithinTheBuffers)
{
    for (int32_t mode : GraphChart::GetModes()) {
        UI::Handle<GraphChart> chart = MakeChart(500, 150);
        chart->SetMode(mode);
        for (const wchar_t* uri : {L"a", L"b"}) {
            Buffer buffer = MakeBuffer(uri);
            for (int i = 0; i < 20000; ++i)
                buffer->Add(MetricSample{1, 3, 2 + std::sin(i * 0.01), 0, kNow - 20 + i * 0.001});
            chart->AddMetric(buffer);
        }
        std::vector<uint32_t> colors;
        for (size_t i = 0; i < chart->GetSeriesCount(); ++i)
            colors.push_back(GraphChart::SeriesColor(i, mode) & 0xFFFFFF);
        ASSERT_EQ(std::set<uint32_t>(colors.begin(), colors.end()).size(), 2u)
            << "mode " << mode << ": two series in two colours";
        Paint(*chart);
        const UI::Rect plot = timeline.GetPlotRect(*chart);
        const size_t bound = SeriesPlotter::MaxPoints(plot.width);
        std::vector<size_t> drawn(colors.size(), 0);
        for (const auto& strip : ui.render.strips) {
            if (strip.points.size() < 40) continue;  // frames, ticks and marks
            for (size_t i = 0; i < colors.size(); ++i)
                drawn[i] += (strip.color & 0xFFFFFF) == colors[i];
            EXPECT_LE(strip.points.size(), 4 * bound) << "mode " << mode;
            float left = plot.width;
            for (const UI::Vec2& p : strip.points) left = std::min(left, p.x);
            EXPECT_LT(left, plot.x + 1) << "mode " << mode;
        }
        for (size_t i = 0; i < drawn.size(); ++i)
            EXPECT_GE(drawn[i], 1u) << "mode " << mode << ", series " << i;
    }
}

TEST_F(GraphChartTest, LineSeriesColoursAndOrder)
{
    ScopedSetting band(Chart().minmax_opacity, 31);
    ScopedSetting line(Chart().line_opacity, 223);
    UI::Handle<GraphChart> chart = MakeChart();
    for (const wchar_t* uri : {L"a", L"b"}) {
        Buffer buffer = MakeBuffer(uri);
        Fill(*buffer, 0.5, 3, 0.5);
        chart->AddMetric(buffer);
    }
    Paint(*chart);
    std::vector<uint32_t> colors;
    for (const auto& strip : ui.render.strips)
        if (strip.points.size() > 8) colors.push_back(strip.color);
    const uint32_t first = ChartLineSeriesColor(0), second = ChartLineSeriesColor(1);
    const std::vector<uint32_t> expected = {0x1F000000 | second, 0xDF000000 | second,
                                            0x1F000000 | first, 0xDF000000 | first};
    EXPECT_EQ(colors, expected) << "the last series first, so that the first ends on top";
}

// Stacked areas cycle through entries 1 to n - 1 of chart.colors; only the top series gets the
// outline in entry 0.
TEST_F(GraphChartTest, StackedAreasTakeTheirColoursWithinTheList)
{
    ScopedChartColors colors({0x111111, 0x222222});
    ScopedSetting area(Chart().area_opacity, 127);
    ScopedSetting line(Chart().line_opacity, 223);
    UI::Handle<GraphChart> chart = MakeChart();
    chart->SetMode(GraphChart::kStackedMode);
    for (const wchar_t* uri : {L"a", L"b", L"c"}) {
        Buffer buffer = MakeBuffer(uri);
        Fill(*buffer, 0.2, 3, 0.5);
        chart->AddMetric(buffer);
    }
    Paint(*chart);

    std::vector<uint32_t> drawn;
    for (const auto& strip : ui.render.strips)
        if (strip.points.size() > 8) drawn.push_back(strip.color);
    const std::vector<uint32_t> expected = {0x7F222222, 0x7F222222, 0x7F222222, 0xDF111111};
    EXPECT_EQ(drawn, expected);
}

// A series of one stacked point ends the stack, though the one above it has points (at the times
// up to that point), and the axis fits what is drawn: nothing above the boundary.
TEST_F(GraphChartTest, StackedDrawingEndsAtASeriesWithTooFewSamples)
{
    UI::Handle<GraphChart> chart = MakeChart();
    chart->SetMode(GraphChart::kStackedMode);
    Buffer bottom = MakeBuffer(L"a"), middle = MakeBuffer(L"b"), top = MakeBuffer(L"c");
    Fill(*bottom, 0.2, 3, 0.5);
    middle->Add(2, kNow - 0.5);
    Fill(*top, 100, 3, 0.5);
    for (const Buffer& b : {bottom, middle, top}) chart->AddMetric(b);
    Paint(*chart);
    size_t series = 0;
    for (const auto& strip : ui.render.strips)
        if (strip.points.size() > 8) ++series;
    EXPECT_EQ(series, 1u);
    ASSERT_EQ(chart->GetSeries(1)->Count(), 1u);
    ASSERT_GE(chart->GetSeries(2)->Count(), 2u);
    SettleScale(*chart);
    EXPECT_EQ(chart->GetCurrentLevel(), 0u) << "the bottom's 0.2 alone";
}

// The plot's right edge shows now less the chart delay; a pause takes no room on the axis.
TEST_F(GraphChartTest, SamplesArePlacedByTheTimelinesMapping)
{
    ScopedSetting speed(Chart().sliding_speed, 60);
    ScopedSetting delay(Chart().delay, 500);
    timeline.SetPaused(true, kNow - 2);
    timeline.SetPaused(false, kNow - 1.5);
    UI::Handle<GraphChart> chart = MakeChart(600, 200);
    Buffer buffer = MakeBuffer(L"a");
    buffer->Add(0.5, kNow - 3);
    buffer->Add(0.5, kNow - 1);
    chart->AddMetric(buffer);
    Paint(*chart);
    const UI::Rect plot = timeline.GetPlotRect(*chart);
    const double reference = timeline.GetNow() - 0.5;
    const auto band = StripsOfColor(0x1F000000 | ChartLineSeriesColor(0));
    ASSERT_EQ(band.size(), 1u);
    ASSERT_EQ(band[0].points.size(), 8u);
    EXPECT_FLOAT_EQ(band[0].points[2].x, float(plot.width + (kNow - 1 - reference) * 60));
    EXPECT_FLOAT_EQ(band[0].points[6].x, float(plot.width + (kNow - 2.5 - reference) * 60))
        << "moved right by the pause after it";
    ASSERT_TRUE(ui.render.CurrentClip() == std::nullopt);
}

// Grid lines mark whole seconds (whole ten seconds below 10 px/s) of the time without its
// pauses, so they slide with the samples and stand still with them; they fill the plot from
// the right edge to within one step of the left one.
TEST_F(GraphChartTest, TimeGridLinesSitOnWholeStepsOfUnpausedTime)
{
    const uint32_t grid = 0x40123456;
    ScopedSetting gridColor(Chart().grid_color, double(grid));
    struct Case {
        const char* name;
        double speed;
        double delay;
        PauseInterval pause;       // none when empty
        std::vector<float> first;  // offsets from the plot's right edge
        float step;                // pixels
    };
    const Case cases[] = {
        {"seconds at 60 px/s behind a 0.5 s delay", 60, 500, {0, 0}, {-30, -90, -150}, 60},
        {"no delay: a line on the right edge", 60, 0, {0, 0}, {0, -60, -120}, 60},
        {"ten seconds below 10 px/s", 5, 500, {0, 0}, {-47.5f, -97.5f, -147.5f}, 50},
        {"a pause of 0.75 s shifts the seconds", 60, 500, {97, 97.75}, {-45, -105, -165}, 60},
    };
    for (const Case& c : cases) {
        ScopedSetting speed(Chart().sliding_speed, c.speed);
        ScopedSetting delay(Chart().delay, c.delay);
        ChartTimeline own;
        own.Update(kNow, 1.0f / 60);
        if (c.pause.end > c.pause.begin) {
            own.SetPaused(true, c.pause.begin);
            own.SetPaused(false, c.pause.end);
        }
        UI::Handle<GraphChart> chart =
            GraphChart::Create(alloc, &own, std::make_unique<IntegralScaler>(0.2f));
        chart->SetSize(600, 200);
        Paint(*chart);
        const UI::Rect plot = own.GetPlotRect(*chart);
        const auto lines = QuadsOfColor(grid);
        ASSERT_GE(lines.size(), c.first.size()) << c.name;
        for (size_t i = 0; i < c.first.size(); ++i) {
            EXPECT_NEAR(lines[i].rect.x, plot.x + plot.width + c.first[i], 1e-3)
                << c.name << ", line " << i;
            EXPECT_EQ(lines[i].rect.width, 1) << c.name;
            EXPECT_EQ(lines[i].rect.height, plot.height) << c.name;
        }
        const float last = lines.back().rect.x - plot.x;
        EXPECT_GT(last, 0) << c.name;
        EXPECT_LE(last, c.step + 1e-3) << c.name << ": the next line would still be in the plot";
    }
}

TEST_F(GraphChartTest, RegionMarksAreDrawnWhereTheirTimesLie)
{
    UI::Handle<GraphChart> chart = MakeChart(600, 200);
    chart->AddMetric(MakeBuffer(L"a"));
    auto regions = std::make_shared<RegionBuffer>(nullptr);
    regions->OnRegion("frame", true, kNow - 2);
    regions->OnRegion("frame", false, kNow - 1);
    regions->OnRegion("old", true, kNow - 19);  // left of the plot
    chart->SetRegionBuffer(regions);
    Paint(*chart);
    const UI::Rect plot = timeline.GetPlotRect(*chart);
    std::vector<float> xs;
    for (const auto& strip : StripsOfColor(0xFF7F7F7F)) {
        if (strip.points.size() != 4) continue;
        xs.push_back((strip.points[0].x + strip.points[1].x) / 2);
    }
    const float right = plot.width;
    EXPECT_EQ(xs.size(), 2u);
    for (float expected : {right - 60.0f, right - 120.0f})
        EXPECT_NE(std::find_if(xs.begin(), xs.end(),
                               [&](float x) { return std::abs(x - expected) < 0.01f; }),
                  xs.end())
            << expected;
}

// In a column taller than its view, the charts scrolled out of it are not painted at all.
TEST_F(GraphChartTest, ChartsOutsideTheViewAreSkipped)
{
    UI::Handle<UI::Container> view = UI::Container::Create(alloc);
    view->SetSize(600, 250);
    view->SetClipChildren(true);
    UI::Handle<GraphChart> shown = MakeChart(600, 200), hidden = MakeChart(600, 200);
    view->AddChild(shown);
    view->AddChild(hidden);
    hidden->SetPosition(0, 300);
    for (GraphChart* chart : {shown.Get(), hidden.Get()}) {
        Buffer buffer = MakeBuffer(L"a");
        Fill(*buffer, 0.5, 3, 0.5);
        chart->AddMetric(buffer);
    }
    auto paint = [&] {
        ui.render.ClearDrawing();
        UI::DrawContext dc(ui.Context());
        dc.BeginFrame();
        ui.Context().GetWindowManager().SetRoot(view.Get());
        ui.Context().GetWindowManager().Paint(dc);
        dc.EndFrame();
        ui.Context().GetWindowManager().SetRoot(nullptr);
    };
    paint();
    const size_t oneChart = ui.render.strips.size();
    EXPECT_GT(oneChart, 0u);
    hidden->SetPosition(0, 240);  // its top border row shows
    paint();
    EXPECT_EQ(ui.render.strips.size(), 2 * oneChart);
}

// Every sprite the chart draws is in the desktop sheets; without them the chart still paints
// (the checker sprite) and only warns.
TEST(GraphChartSpritesTest, MissingSpritesFallBackWithoutACrash)
{
    test::UiTestContext::Options options;
    options.desktopSheets = false;
    test::UiTestContext ui(options);
    ChartTimeline timeline;
    UI::Handle<GraphChart> chart =
        GraphChart::Create(UI::AllocationInfo{&ui.Context(), nullptr}, &timeline,
                           std::make_unique<IntegralScaler>(0.2f));
    chart->SetSize(300, 100);
    auto buffer = std::make_shared<test::FakeMetricBuffer>();
    buffer->Add(1, 0);
    buffer->Add(2, 0.5);
    chart->AddMetric(buffer);
    UI::DrawContext dc(ui.Context());
    dc.BeginFrame();
    chart->OnPaint(dc);
    dc.EndFrame();
    EXPECT_FALSE(ui.render.quads.empty());
}

}  // namespace
