/*
 * Tests the side bar in a headless UI: its three titled sections, how its layout splits the column
 * between the metric list, the state-override list and the platform panel, how override rows are
 * sorted and follow the server's current override, and how metric rows are dragged onto a graph
 * chart. The fixture links a ServerAPI to a RecordingServer, makes one application current and
 * builds the bar over MetricListData backed by an ActiveMetricsPool. Tests feed client callbacks,
 * then read sizes, rows, radio frames and the recorded wire traffic. Drag tests install a
 * window-manager root and send it raw mouse events, and the fixture destructor clears that root.
 */
#include "views/SideBar.h"

#include "android/SchemeHandlerAndroid.h"
#include "config/Utf8.h"
#include "server/ServerAPI.h"
#include "tests/support/DrawnText.h"
#include "tests/support/FakeAndroid.h"
#include "tests/support/LuaScriptHost.h"
#include "tests/support/UiTestContext.h"
#include "ui/Colors.h"
#include "ui/DrawContext.h"
#include "ui/Font.h"
#include "ui/List.h"
#include "ui/ListDataSourceDefault.h"
#include "ui/Text.h"
#include "ui/WindowManager.h"
#include "views/ActiveMetricsPool.h"
#include "views/ChartTimeline.h"
#include "views/GraphChart.h"
#include "views/IMetricDragDrop.h"
#include "views/IntegralScaler.h"
#include "views/MetricBufferViewModel.h"
#include "views/MetricListData.h"
#include "views/PlatformPanel.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <iterator>
#include <vector>

namespace {

// The column every layout assertion measures against, set on the bar in the constructor; the bar's
// width is 200 and its height is 600.
constexpr float kWidth = 200;
constexpr float kHeight = 600;

// The smallest rectangle around the given ones.
UI::Rect Bounds(const std::vector<UI::Rect>& rects)
{
    // The starting extremes lose to the first rect. An empty vector returns them unchanged, giving
    // the rect (1e9, 1e9, -2e9, -2e9).
    float left = 1e9f, top = 1e9f, right = -1e9f, bottom = -1e9f;
    for (const UI::Rect& r : rects) {
        left = std::min(left, r.x);
        top = std::min(top, r.y);
        right = std::max(right, r.x + r.width);
        bottom = std::max(bottom, r.y + r.height);
    }
    // Converts edges back to position and size; for example, (0,0,10,5) and (20,2,5,10) give right
    // 25 and bottom 12, so the result is (0,0,25,12).
    return {left, top, right - left, bottom - top};
}

// Members are built in declaration order, so the api, wire, android handler, pool and data exist
// before the bar that takes pointers to them, and the bar is destroyed first.
class SideBarTest : public testing::Test {
protected:
    SideBarTest()
    {
        // The client learns of application 1 (process 100, "Game") and makes it current over the
        // recording wire; the switch tests later read requests back from this wire with
        // Take("override").
        api.SetServer(&wire);
        api.GetClient().OnApplications({ApplicationInfo{1, 100, L"Game", "", 0, nullptr}}, {});
        api.GetClient().OnCurrentApplication(1, 100, &wire);
        // Sizing the bar lays it out at 200 by 600, which the layout tests compare against.
        bar->SetSize(kWidth, kHeight);
    }
    // A side bar the window manager still held would outlive the server it listens to.
    ~SideBarTest() override { ui.Context().GetWindowManager().SetRoot(nullptr); }

    // All metrics share the group "Group", so the list shows a group header at row 0 and metric
    // r-1 at row r. The drag tests rely on this: row 2 is "metric.1".
    void Metrics(int count)
    {
        std::vector<MetricInfo> metrics(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i) {
            metrics[size_t(i)].uri = L"metric." + std::to_wstring(i);
            metrics[size_t(i)].name = L"Metric " + std::to_wstring(i);
            metrics[size_t(i)].group = L"Group";
            metrics[size_t(i)].isPublic = true;
        }
        std::map<uint32_t, std::string> sets;
        api.GetClient().OnMetricList(metrics, sets);
    }
    void Overrides(const std::vector<StateOverride>& overrides)
    {
        api.GetClient().OnStateOverrides(overrides);
    }
    // Gives count overrides with ids 0 to count-1, named "Override 0", "Override 1", and so on.
    void Overrides(int count)
    {
        std::vector<StateOverride> overrides;
        for (int i = 0; i < count; ++i) overrides.push_back({i, L"Override " + std::to_wstring(i)});
        Overrides(overrides);
    }
    // Joins each row as "name=row data", with "|" between rows, for example "A=10|B=20"; the row
    // data is the override's id.
    std::string OverrideRows()
    {
        std::string text;
        for (unsigned row = 0; row < List().GetRowCount(); ++row) {
            if (!text.empty()) text += "|";
            text += Utf8::FromWide(List().GetCellText(row, 0)) + "=" +
                    std::to_string(List().GetRowData(row));
        }
        return text;
    }
    // The radio frame of each row, "-" for the current row marker when none is current.
    std::string Radios()
    {
        std::string text;
        for (unsigned row = 0; row < List().GetRowCount(); ++row) {
            // Every override row must draw the radio sprite. Only the frame varies, and the tests
            // expect 1 on the current row and 0 elsewhere.
            EXPECT_EQ(List().GetRowIconSprite(row), ui.Atlas().Find("ui/radio"));
            text += std::to_string(List().GetRowIconFrame(row));
        }
        return text;
    }
    SideBar::StateOverrideList& List() { return *bar->GetStateOverrideList(); }
    // The side bar and right of it a chart on the timeline (client 400 wide, height high), in a
    // root that the window manager paints and delivers the mouse to.
    struct BarAndChart {
        // The root holds both the bar and the chart; the window manager paints it and hit-tests
        // mouse events in it.
        UI::Handle<UI::Container> root;
        UI::Handle<GraphChart> chart;
    };
    // Puts the chart 50 pixels right of the bar's 200-pixel column and 50 down, inside an 800-wide
    // root, so it spans x 250 to 650. The root replaces any earlier window-manager root, and the
    // fixture destructor resets it.
    BarAndChart BesideAChart(ChartTimeline& timeline, float height)
    {
        BarAndChart window{
            UI::Container::Create({&ui.Context()}),
            GraphChart::Create({&ui.Context()}, &timeline, std::make_unique<IntegralScaler>(0.2f))};
        window.root->SetSize(kWidth + 600, kHeight);
        window.root->AddChild(bar);
        window.root->AddChild(window.chart);
        window.chart->SetPosition(kWidth + 50, 50);
        window.chart->SetSize(400, height);
        ui.Context().GetWindowManager().SetRoot(window.root.Get());
        return window;
    }
    // Five lines plus the list's top and bottom borders, capped by the list's content height. With
    // 40 metrics the five-line term is smaller; with 2 metrics (a header and two rows) the content
    // is.
    float MinimumMetricHeight()
    {
        UI::List& list = *bar->GetMetricList();
        return std::min(5 * list.GetLineHeight() + list.GetBorderTop() + list.GetBorderBottom(),
                        list.GetContentHeight());
    }

    test::UiTestContext ui;
    test::CallLog calls;
    std::shared_ptr<test::FakeDeviceManager> manager =
        std::make_shared<test::FakeDeviceManager>(calls);
    ServerAPI api{0xFFFFFFFF};
    RecordingServer wire;
    SchemeHandlerAndroid android{&api, manager};
    ActiveMetricsPool pool{&api};
    MetricListData data{&api, &pool};
    // Declared last, so everything it points at is already constructed.
    UI::Handle<SideBar> bar = SideBar::Create({&ui.Context()}, &data, &api, &android);
};

// Each of the three titles uses the "orv/title" sprite on both its background and border layers.
// Neither list highlights its selection, and the platform panel stays hidden until system
// information arrives.
TEST_F(SideBarTest, BuildsThreeTitledSections)
{
    const int title = ui.Atlas().Find("orv/title");
    for (UI::Text* t :
         {bar->GetMetricsTitle(), bar->GetStateOverridesTitle(), bar->GetPlatformTitle()}) {
        EXPECT_EQ(t->GetSprite(UI::Window::kBackgroundLayer), title);
        EXPECT_EQ(t->GetSprite(UI::Window::kBorderLayer), title);
    }
    EXPECT_EQ(bar->GetMetricsTitle()->GetText(), L"METRICS");
    EXPECT_EQ(bar->GetStateOverridesTitle()->GetText(), L"STATE OVERRIDES");
    EXPECT_EQ(bar->GetPlatformTitle()->GetText(), L"PLATFORM SETTINGS");
    EXPECT_EQ(bar->GetMetricList()->GetDataSource(), &data);
    EXPECT_FALSE(bar->GetMetricList()->GetShowSelection());
    EXPECT_FALSE(List().GetShowSelection());
    EXPECT_FALSE(bar->GetPlatformPanel()->IsVisible());

    // The metric list asks for exactly the width the main font needs for this sample name; the bar
    // adds the list's left and right borders on top.
    const float sample = ui.Font("ui/font/main")->LayoutText(L"Some Very Long Metric Name").width;
    EXPECT_EQ(bar->GetMetricList()->GetPreferredSize().x, sample);
    EXPECT_EQ(bar->GetPreferredSize().x, sample + bar->GetMetricList()->GetBorderLeft() +
                                             bar->GetMetricList()->GetBorderRight());
}

// With metrics only, the title sits at y 0 and the list directly under it takes the remaining 600
// minus the title height, with its client width plus borders filling 200. The override and
// platform sections stay hidden.
TEST_F(SideBarTest, WithoutOverridesTheMetricListTakesAllRoomBelowItsTitle)
{
    Metrics(3);
    UI::List& metrics = *bar->GetMetricList();
    const float title = bar->GetMetricsTitle()->GetOuterSize().y;
    EXPECT_EQ(bar->GetMetricsTitle()->GetOuterPosition().y, 0);
    EXPECT_EQ(metrics.GetOuterPosition().y, title);
    EXPECT_EQ(metrics.GetOuterSize().y, kHeight - title);
    EXPECT_EQ(metrics.GetSize().x + metrics.GetBorderLeft() + metrics.GetBorderRight(), kWidth);
    EXPECT_FALSE(bar->GetStateOverridesTitle()->IsVisible());
    EXPECT_FALSE(List().IsVisible());
    EXPECT_FALSE(bar->GetPlatformTitle()->IsVisible());
}

// From top to bottom: metrics title, metric list, overrides title, override list. The override
// list gets its content plus borders, the metric list gets what is left of 600 after both titles
// and that, and the override list's bottom edge lands on 600.
TEST_F(SideBarTest, OverrideListTakesItsContentHeightWhenThereIsRoom)
{
    Metrics(3);
    Overrides(2);
    const float overrides =
        List().GetContentHeight() + List().GetBorderTop() + List().GetBorderBottom();
    const float rest = kHeight - bar->GetMetricsTitle()->GetOuterSize().y -
                       bar->GetStateOverridesTitle()->GetOuterSize().y;
    EXPECT_TRUE(List().IsVisible());
    EXPECT_TRUE(bar->GetStateOverridesTitle()->IsVisible());
    EXPECT_EQ(List().GetOuterSize().y, overrides);
    EXPECT_EQ(bar->GetMetricList()->GetOuterSize().y, rest - overrides);
    EXPECT_EQ(bar->GetStateOverridesTitle()->GetOuterPosition().y,
              bar->GetMetricList()->GetOuterPosition().y + bar->GetMetricList()->GetOuterSize().y);
    EXPECT_EQ(List().GetOuterPosition().y + List().GetOuterSize().y, kHeight);
}

// Two hundred overrides would need more than the column. The metric list still keeps
// MinimumMetricHeight, and the override list gets the remainder. Both cases feed new metrics and
// overrides to the same bar.
TEST_F(SideBarTest, ManyOverridesNeverPushTheMetricListBelowFiveLines)
{
    struct Case {
        const char* name;
        int metrics;
    };
    const Case cases[] = {
        {"a long metric list keeps five lines", 40},
        {"a short one keeps its whole content", 2},
    };
    for (const Case& c : cases) {
        Metrics(c.metrics);
        Overrides(200);
        const float m = MinimumMetricHeight();
        const float rest = kHeight - bar->GetMetricsTitle()->GetOuterSize().y -
                           bar->GetStateOverridesTitle()->GetOuterSize().y;
        EXPECT_EQ(bar->GetMetricList()->GetOuterSize().y, m) << c.name;
        EXPECT_EQ(List().GetOuterSize().y, rest - m) << c.name;
    }
}

// A 50-pixel column cannot hold the minimum metric height plus anything else, so the override list
// gets height 0 while the metric list keeps its minimum.
TEST_F(SideBarTest, AColumnTooShortSqueezesTheOverrideListToNothing)
{
    Metrics(40);
    Overrides(3);
    bar->SetSize(kWidth, 50);
    EXPECT_EQ(List().GetOuterSize().y, 0);
    EXPECT_EQ(bar->GetMetricList()->GetOuterSize().y, MinimumMetricHeight());
}

// One system-info entry makes the platform panel visible. It takes its preferred height plus
// borders at the bottom of the column, with its title directly above it and directly below the
// override list.
TEST_F(SideBarTest, ThePlatformSectionSitsAtTheBottom)
{
    Metrics(3);
    Overrides(2);
    api.GetClient().OnSystemInfo({{L"VSyncOvEnabled", L"ON"}});
    PlatformPanel& panel = *bar->GetPlatformPanel();
    ASSERT_TRUE(panel.IsVisible());
    EXPECT_TRUE(bar->GetPlatformTitle()->IsVisible());
    const float p = panel.GetPreferredSize().y + panel.GetBorderTop() + panel.GetBorderBottom();
    EXPECT_EQ(panel.GetOuterSize().y, p);
    EXPECT_EQ(panel.GetOuterPosition().y + p, kHeight);
    EXPECT_EQ(bar->GetPlatformTitle()->GetOuterPosition().y +
                  bar->GetPlatformTitle()->GetOuterSize().y,
              panel.GetOuterPosition().y);
    EXPECT_EQ(bar->GetPlatformTitle()->GetOuterPosition().y,
              List().GetOuterPosition().y + List().GetOuterSize().y);

    // Hiding the panel also hides its title and lays the bar out again, so the override list again
    // reaches the column's bottom at 600.
    panel.SetVisible(false);
    EXPECT_FALSE(bar->GetPlatformTitle()->IsVisible());
    EXPECT_EQ(List().GetOuterPosition().y + List().GetOuterSize().y, kHeight)
        << "hiding the panel lays out";
}

TEST_F(SideBarTest, OverridesAreSortedByNameWithDisableAllFirst)
{
    // The two names that read "disable all" lead, the shorter first. The others follow as Alpha,
    // Alphabet, beta, wireframe. The row data keeps each override's id.
    Overrides({{3, L"wireframe"},
               {4, L"beta"},
               {7, L"DISABLE ALL OVERRIDES"},
               {2, L"Alpha"},
               {1, L"Disable all"},
               {6, L"Alphabet"}});
    EXPECT_EQ(OverrideRows(),
              "Disable all=1|DISABLE ALL OVERRIDES=7|Alpha=2|Alphabet=6|beta=4|wireframe=3");
    // Until the server names a current override, no row is current and every radio shows frame 0.
    EXPECT_EQ(Radios(), "000000");
    EXPECT_EQ(List().GetCurrentRow(), UI::List::kNoRow);
}

TEST_F(SideBarTest, TheServersCurrentOverrideIsSelectedWithoutSendingIt)
{
    // A current override announced by the server selects row 1 (id 20) and moves the radio there,
    // but sends nothing back: the wire stays empty.
    Overrides({{10, L"A"}, {20, L"B"}, {30, L"C"}});
    api.GetClient().OnCurrentStateOverride(20);
    EXPECT_EQ(List().GetCurrentRow(), 1u);
    EXPECT_EQ(Radios(), "010");
    EXPECT_EQ(wire.Take("override"), "");

    // Id 99 has no row, so the selection and every radio mark are cleared.
    api.GetClient().OnCurrentStateOverride(99);
    EXPECT_EQ(List().GetCurrentRow(), UI::List::kNoRow) << "an override without a row";
    EXPECT_EQ(Radios(), "000");
    EXPECT_EQ(wire.Take("override"), "");
}

TEST_F(SideBarTest, ChoosingARowAsksTheServerToSwitch)
{
    Overrides({{10, L"A"}, {20, L"B"}, {30, L"C"}});
    api.GetClient().OnCurrentStateOverride(10);

    // A user choice (second argument true) of row 2 sends its id 30 and moves the radio at once,
    // before the server confirms.
    List().SetCurrentRow(2, true);
    EXPECT_EQ(wire.Take("override"), "override 30");
    EXPECT_EQ(Radios(), "001");

    // Row 0 holds id 10, which the server still reports as current, so choosing it sends no
    // request.
    List().SetCurrentRow(0, true);
    EXPECT_EQ(wire.Take("override"), "") << "the server's current override is not sent again";

    // Clearing the current row falls back to the row of the server's override, id 10 at row 0.
    List().SetCurrentRow(UI::List::kNoRow, false);
    EXPECT_EQ(List().GetCurrentRow(), 0u) << "clearing re-selects the server's override";
    EXPECT_EQ(Radios(), "100");
    EXPECT_EQ(wire.Take("override"), "");
}

TEST_F(SideBarTest, ANewOverrideListIsSelectedAgainByTheServer)
{
    Overrides({{10, L"A"}, {20, L"B"}});
    api.GetClient().OnCurrentStateOverride(20);
    // A new list drops the server's current override, so no row is current even though id 20 is
    // still listed.
    Overrides({{20, L"B"}, {5, L"a first"}});
    EXPECT_EQ(List().GetCurrentRow(), UI::List::kNoRow)
        << "the server forgets its current override with a new list";
    // Once the server announces 20 again, it is row 1, because "a first" sorts before "B".
    api.GetClient().OnCurrentStateOverride(20);
    EXPECT_EQ(OverrideRows(), "a first=5|B=20");
    EXPECT_EQ(Radios(), "01");
    EXPECT_EQ(wire.Take("override"), "");
}

// What the user drags out of the metric list is what a chart receives.
TEST_F(SideBarTest, AMetricRowDraggedOutCarriesTheMetricPayload)
{
    Metrics(2);
    UI::WindowManager& manager = ui.Context().GetWindowManager();
    manager.SetRoot(bar.Get());
    UI::List& list = *bar->GetMetricList();
    // Presses 40 pixels into the middle of the row, then moves 5 right and 5 down so that the
    // window manager starts a drag.
    auto press = [&](unsigned row) {
        const UI::Vec2 origin = list.GetOriginRelativeTo(nullptr);
        const float y = origin.y + list.RowTop(row) + list.RowHeight(row) / 2;
        manager.OnMouse(UI::kMouseLeftDown, origin.x + 40, y, 0);
        manager.OnMouse(UI::kMouseMove, origin.x + 45, y + 5, 0);
    };
    // Releasing far from the list at (1,1) ends any drag without dropping it anywhere.
    auto release = [&] { manager.OnMouse(UI::kMouseLeftUp, 1, 1, 0); };

    press(0);
    EXPECT_EQ(manager.GetDragEntity(), nullptr) << "a group header starts no drag";
    release();

    // Row 2 is the second metric ("metric.1"), because row 0 is the group header. Its payload
    // carries one URI, the metric's name as title, and the pool's buffer for that URI as data
    // source.
    press(2);
    IMetricDragDrop* payload = GetMetricDragDrop(manager.GetDragEntity());
    ASSERT_NE(payload, nullptr);
    ASSERT_EQ(payload->GetCount(), 1u);
    EXPECT_EQ(payload->GetUri(0), L"metric.1");
    EXPECT_EQ(payload->GetTitle(), L"Metric 1");
    EXPECT_EQ(payload->GetDataSource(0), pool.GetBuffer(L"metric.1", L""));
    release();
    EXPECT_EQ(manager.GetDragEntity(), nullptr);
}

// The whole road of a metric: pressed in the side bar's list, carried over a chart by the
// window manager and dropped there; with Ctrl held a second row is appended, without it a row
// replaces the chart's metrics. The chart shows the pool's live buffers.
TEST_F(SideBarTest, MetricRowsDragAndDropOntoAChart)
{
    Metrics(3);
    ChartTimeline timeline;
    BarAndChart window = BesideAChart(timeline, 300);
    UI::Handle<GraphChart>& chart = window.chart;
    UI::WindowManager& manager = ui.Context().GetWindowManager();

    UI::List& list = *bar->GetMetricList();
    const UI::Vec2 origin = list.GetOriginRelativeTo(nullptr);
    const UI::Vec2 chartOrigin = chart->GetOriginRelativeTo(nullptr);
    // A drop point well inside the chart: 200 right of its origin and 100 down.
    const UI::Vec2 onChart{chartOrigin.x + 200, chartOrigin.y + 100};
    // Records whether the chart reported itself hovered while the drag was over it, just before
    // the release, because hovering ends once the drop is done.
    auto dragRow = [&](unsigned row) {
        const float y = origin.y + list.RowTop(row) + list.RowHeight(row) / 2;
        manager.OnMouse(UI::kMouseLeftDown, origin.x + 40, y, 0);
        manager.OnMouse(UI::kMouseMove, origin.x + 45, y + 5, 0);
        manager.OnMouse(UI::kMouseMove, onChart.x, onChart.y, 0);
        const bool hovered = chart->IsHovered();
        manager.OnMouse(UI::kMouseLeftUp, onChart.x, onChart.y, 0);
        return hovered;
    };

    // Row 2 carries "metric.1"; a drop without Ctrl gives the empty chart exactly that one series.
    EXPECT_TRUE(dragRow(2));
    ASSERT_EQ(chart->GetSeriesCount(), 1u);
    EXPECT_EQ(chart->GetSeries(0)->GetUri(), L"metric.1");
    EXPECT_FALSE(chart->IsHovered());
    EXPECT_FALSE(chart->IsDragActive());

    // Key 17 is held as Ctrl in the system state; the chart then refuses a metric it already
    // shows, so it is not hovered and keeps one series.
    ui.system.keysDown.insert(17);
    EXPECT_FALSE(dragRow(2)) << "with Ctrl the metric it shows is refused";
    EXPECT_EQ(chart->GetSeriesCount(), 1u);
    // Row 1 ("metric.0") is appended as a second series whose buffer is the pool's live buffer for
    // that URI.
    EXPECT_TRUE(dragRow(1));
    ui.system.keysDown.clear();
    ASSERT_EQ(chart->GetSeriesCount(), 2u);
    EXPECT_EQ(chart->GetSeries(1)->GetUri(), L"metric.0");
    EXPECT_EQ(chart->GetSeries(1)->GetBuffer(), pool.GetBuffer(L"metric.0", L""));

    // Row 3 is "metric.2"; dropped without Ctrl, it leaves the chart with that single series.
    EXPECT_TRUE(dragRow(3)) << "without Ctrl the row replaces both";
    ASSERT_EQ(chart->GetSeriesCount(), 1u);
    EXPECT_EQ(chart->GetSeries(0)->GetUri(), L"metric.2");

    // The root is cleared before the chart handle is released, so the window manager holds neither
    // when the test's locals go.
    manager.SetRoot(nullptr);
    chart.Reset();
}

// The list draws a dragged row's name centred on the pointer (its shadow two pixels down and
// right); wherever the pointer is on or beside a chart, the name and the chart's drop prompt
// never cover each other: the prompt makes way. Charts as tall as the column lets them be and
// taller, empty and with a series (the longer prompt).
TEST_F(SideBarTest, TheDraggedNameAndTheDropPromptNeverOverlap)
{
    Metrics(3);
    struct Case {
        const char* name;
        float height;
        bool withSeries;
    };
    // Two 300-high charts, one empty and one showing a series (the longer prompt), plus a 50-high
    // chart.
    const Case cases[] = {
        {"empty", 300, false},
        {"one series", 300, true},
        {"the column's shortest", 50, true},
    };
    constexpr uint32_t kPrompt = 0x7F102030;
    // As the chart draws it, lifted on its plate of the chart's background.
    const uint32_t drawnPrompt = UI::ReadableOn(kPrompt, test::CentreTexel(ui, "orv/chart"));
    // The dragged name's two glyph colours, one for the text and one for its shadow.
    constexpr uint32_t kNameColors[] = {0xFFFFFFFF, 0xAA000000};
    // Quads drawn from the main font's texture page are text glyphs; every other slot is ignored.
    const uint32_t page = ui.Font("ui/font/main")->GetTexture();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChartTimeline timeline;
        timeline.SetPromptColor(kPrompt);
        BarAndChart window = BesideAChart(timeline, c.height);
        GraphChart& chart = *window.chart;
        // Sets the chart's client height so that its outer height, borders included, equals the
        // case's height.
        chart.SetSize(400, c.height - chart.GetBorderTop() - chart.GetBorderBottom());
        if (c.withSeries) chart.AddMetric(pool.GetBuffer(L"metric.2", L""));
        UI::WindowManager& manager = ui.Context().GetWindowManager();

        UI::List& list = *bar->GetMetricList();
        const UI::Vec2 origin = list.GetOriginRelativeTo(nullptr);
        const float rowY = origin.y + list.RowTop(2) + list.RowHeight(2) / 2;
        manager.OnMouse(UI::kMouseLeftDown, origin.x + 40, rowY, 0);
        manager.OnMouse(UI::kMouseMove, origin.x + 45, rowY + 5, 0);
        // Row 2 ("metric.1") is pressed and moved just enough to start a drag before the sweep.
        ASSERT_NE(manager.GetDragEntity(), nullptr);

        const UI::Vec2 at = chart.GetOriginRelativeTo(nullptr);
        const UI::Rect plot = timeline.GetPlotRect(chart);
        int overlaps = 0;
        // The pointer sweeps five columns around the plot's centre, each from 20 pixels above the
        // chart to 20 below it, one pixel at a time. Every position is painted afresh from cleared
        // drawing.
        for (float dx : {-120.0f, -40.0f, 0.0f, 40.0f, 120.0f}) {
            for (float y = at.y - 20; y < at.y + c.height + 20; ++y) {
                const float x = at.x + std::floor(plot.x + plot.width / 2) + dx;
                manager.OnMouse(UI::kMouseMove, x, y, 0);
                ui.render.ClearDrawing();
                UI::DrawContext dc(ui.Context());
                dc.BeginFrame();
                manager.Paint(dc);
                dc.EndFrame();
                // The name's glyphs are painted last, over everything (blanks as empty quads).
                std::vector<UI::Rect> name, prompt;
                const auto& quads = ui.render.quads;
                size_t i = quads.size();
                // Walks back from the last quad while quads stay on the font page in one of the
                // name's colours. Zero-width quads (blanks) are passed over but do not stop the
                // walk.
                while (
                    i > 0 && quads[i - 1].slot == page &&
                    std::count(std::begin(kNameColors), std::end(kNameColors), quads[i - 1].color))
                    if (const UI::Rect r = quads[--i].rect; r.width > 0) name.push_back(r);
                for (const auto& q : quads)
                    if (q.slot == page && q.color == drawnPrompt && q.rect.width > 0)
                        prompt.push_back(q.rect);
                // "Metric 1" has seven glyphs without its blank, each drawn twice (text and
                // shadow), so 14 rects are expected.
                ASSERT_EQ(name.size(), 2 * std::wstring(L"Metric1").size()) << x << "," << y;
                ASSERT_FALSE(prompt.empty()) << x << "," << y;
                const UI::Rect a = Bounds(name), b = Bounds(prompt);
                // Strict comparisons, so boxes that only touch along an edge do not count as
                // overlapping.
                const bool overlap = a.x < b.x + b.width && b.x < a.x + a.width &&
                                     a.y < b.y + b.height && b.y < a.y + a.height;
                // Only the first three overlaps are reported, to keep the output short; the count
                // of zero is checked after the sweep.
                if (overlap && overlaps++ < 3)
                    ADD_FAILURE() << "pointer " << x << "," << y << ": the name at " << a.x << ","
                                  << a.y << " covers the prompt at " << b.x << "," << b.y;
            }
        }
        EXPECT_EQ(overlaps, 0);
        // Each case ends its drag and clears the root before its timeline and chart go.
        manager.OnMouse(UI::kMouseLeftUp, 1, 1, 0);
        manager.SetRoot(nullptr);
    }
}

}  // namespace
