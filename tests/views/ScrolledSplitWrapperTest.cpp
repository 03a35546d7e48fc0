/*
 * Checks a wrapper that holds a grid of rows and a vertical scroll bar inside a 400 by 300 frame.
 * The fixture fills a one-column grid with rows of given minimum heights, and ticks the window
 * manager until the bar's glides end. The tests compare the grid's height with the frame: a short
 * grid is stretched to fill it, while a taller grid makes the bar appear and the right divider
 * open a gap for it. They also check how wheel notches, auto-scroll and EnsureVisible move the
 * bar's position, that painting visits only the rows in view, and how resizing moves the bar.
 */
#include "views/ScrolledSplitWrapper.h"

#include "tests/support/RecordingContainer.h"
#include "tests/support/UiTestContext.h"
#include "ui/DrawContext.h"
#include "ui/Grid.h"
#include "ui/ScrollBar.h"
#include "ui/WindowManager.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using UI::Grid;

class ScrolledSplitWrapperTest : public ::testing::Test {
protected:
    ScrolledSplitWrapperTest()
    {
        // The size is set at once, so every test starts with the bar on the right edge of a 400 by
        // 300 frame.
        wrapper = ScrolledSplitWrapper::Create(alloc);
        wrapper->SetSize(kWidth, kHeight);
    }
    // Runs before the members are destroyed, so the wrapper goes while the UI context it was
    // allocated from still exists.
    ~ScrolledSplitWrapperTest() override { wrapper.Reset(); }

    // Rows of the given minimum heights, each a container in the wrapper that the grid places.
    void SetRows(const std::vector<float>& heights)
    {
        std::vector<Grid::CellDesc> cells;
        for (float h : heights) {
            UI::Handle<UI::Container> cell = UI::Container::Create(alloc);
            cell->SetPreferredSize(50, h);
            // Each cell becomes a child of the wrapper before the grid is given it to place.
            wrapper->AddChild(cell);
            Grid::CellDesc desc;
            desc.container = cell;
            desc.minWidth = 50;
            desc.minHeight = h;
            cells.push_back(desc);
        }
        // One column and as many rows as heights given.
        TheGrid().SetCells(cells.data(), 1, int(cells.size()), true);
    }
    void InsertRow(float height)
    {
        UI::Handle<UI::Container> cell = UI::Container::Create(alloc);
        cell->SetPreferredSize(50, height);
        wrapper->AddChild(cell);
        Grid::CellDesc desc;
        desc.container = cell;
        desc.minWidth = 50;
        desc.minHeight = height;
        // The index equal to the row count appends the row after the last one.
        TheGrid().InsertRow(&desc, TheGrid().GetRowCount());
    }

    Grid& TheGrid() { return wrapper->GetGrid(); }
    UI::ScrollBarVertical& Bar() { return wrapper->GetScrollBar(); }
    // The height the grid asks for: its rows, dividers and borders.
    float Content()
    {
        // The preferred size leaves out the top and bottom borders, so they are added here to get
        // the height the bar compares with its page.
        return TheGrid().GetPreferredSize().y + TheGrid().GetBorderTop() +
               TheGrid().GetBorderBottom();
    }
    UI::Vec2 GridOuterSize()
    {
        const UI::Rect b = TheGrid().GetBorders();
        // The borders rect holds the left and top borders in x and y and the right and bottom ones
        // in width and height; each axis adds both to the inner size.
        return {TheGrid().GetSize().x + b.x + b.width, TheGrid().GetSize().y + b.y + b.height};
    }
    // In a one-column grid, column divider 1 is the right edge; its full width is twice its half.
    float Gap() { return 2 * TheGrid().GetDividers(Grid::kColumns)[1].half; }
    float BarOuterWidth()
    {
        return Bar().GetSize().x + Bar().GetBorderLeft() + Bar().GetBorderRight();
    }
    // The bar's outer left edge (the bar's own GetPosition is its scroll position).
    float BarLeft()
    {
        const UI::Container& bar = Bar();
        return bar.GetOuterPosition().x;
    }
    // The grid's outer top: minus the scrolled distance.
    float GridTop() { return TheGrid().GetOuterPosition().y; }
    // Runs the frame ticks until the bar's glides have ended.
    void Settle(int frames = 30)
    {
        // Thirty ticks of 1/60 s simulate half a second of frames.
        for (int i = 0; i < frames; ++i) ui.Context().GetWindowManager().Tick(1.0f / 60);
    }

    static constexpr float kWidth = 400;
    static constexpr float kHeight = 300;
    test::UiTestContext ui;
    UI::AllocationInfo alloc{&ui.Context(), nullptr};
    UI::Handle<ScrolledSplitWrapper> wrapper;
};

TEST_F(ScrolledSplitWrapperTest, GridAndBarAreItsChildren)
{
    EXPECT_EQ(wrapper->GetFirstChild(), &TheGrid());
    EXPECT_EQ(TheGrid().GetNextSibling(), &Bar());
    EXPECT_TRUE(wrapper->GetClipChildren());
    EXPECT_EQ(BarLeft(), kWidth - BarOuterWidth());
    EXPECT_EQ(Bar().GetLength(), kHeight);
}

// A short grid is stretched to the frame; a grid taller than the frame scrolls, and the right
// divider opens a gap for the bar so that no chart lies under it, closing it again when the
// grid shrinks back.
TEST_F(ScrolledSplitWrapperTest, BarAndGapFollowTheGridsHeight)
{
    SetRows({100, 100});
    // Two rows of 100 plus a divider and borders stay under 300: the grid fills the frame, and
    // there is neither bar nor gap.
    ASSERT_LT(Content(), kHeight);
    EXPECT_EQ(GridOuterSize().y, kHeight);
    EXPECT_EQ(GridOuterSize().x, kWidth);
    EXPECT_FALSE(Bar().IsVisible());
    EXPECT_EQ(Gap(), 0);

    // A 150 row takes the content past 300. The grid keeps its own height, the bar's content is
    // that height, and its page is the frame.
    InsertRow(150);
    ASSERT_GT(Content(), kHeight);
    EXPECT_EQ(GridOuterSize().y, Content());
    EXPECT_EQ(Bar().GetContentSize(), Content());
    EXPECT_EQ(Bar().GetPageSize(), kHeight);
    EXPECT_TRUE(Bar().IsVisible());
    EXPECT_EQ(Gap(), BarOuterWidth());
    InsertRow(100);
    EXPECT_EQ(Gap(), BarOuterWidth()) << "opened once";

    // The higher index goes first, so index 2 still names the same row when it is removed.
    TheGrid().RemoveRow(3, true);
    TheGrid().RemoveRow(2, true);
    EXPECT_EQ(GridOuterSize().y, kHeight);
    EXPECT_FALSE(Bar().IsVisible());
    EXPECT_EQ(Gap(), 0);
}

TEST_F(ScrolledSplitWrapperTest, WheelNotchesMoveFiftyPixels)
{
    SetRows({200, 200, 200});  // more than twice the frame
    Settle();
    // The furthest scroll position is the content height less the 300-pixel page.
    const float end = Content() - kHeight;
    UI::Container* second = TheGrid().GetCell(0, 1);
    const float secondTop = second->GetPosition().y;

    // A positive delta is a notch up. At position 0 it cannot move, yet the wrapper still reports
    // the wheel as handled.
    EXPECT_TRUE(wrapper->OnMouseWheel(UI::Container::kClientRegion, 10, 10, 1));
    Settle();
    EXPECT_EQ(Bar().GetPosition(), 0) << "a notch up at the top does nothing";

    EXPECT_TRUE(wrapper->OnMouseWheel(UI::Container::kClientRegion, 10, 10, -1));
    Settle();
    EXPECT_EQ(Bar().GetPosition(), 50);
    EXPECT_EQ(GridTop(), -50);
    EXPECT_EQ(second->GetPosition().y, secondTop - 50) << "the cells move with the grid";

    // The second notch comes one tick into the first one's glide and adds to its target: 50 + 50 +
    // 50 = 150.
    wrapper->OnMouseWheel(UI::Container::kClientRegion, 10, 10, -1);
    ui.Context().GetWindowManager().Tick(1.0f / 60);
    wrapper->OnMouseWheel(UI::Container::kClientRegion, 10, 10, -1);
    Settle();
    EXPECT_EQ(Bar().GetPosition(), 150) << "quick notches add up";

    // Ten notches would ask for 650, which is clamped to the end.
    for (int i = 0; i < 10; ++i) wrapper->OnMouseWheel(UI::Container::kClientRegion, 10, 10, -1);
    Settle();
    EXPECT_EQ(Bar().GetPosition(), end) << "at most content less page";
}

TEST_F(ScrolledSplitWrapperTest, AutoScrollMovesAtItsSpeedUntilAnEnd)
{
    SetRows({200, 200, 200});
    const float end = Content() - kHeight;
    UI::WindowManager& manager = ui.Context().GetWindowManager();
    const size_t ticks = manager.GetTickCount();
    // The first call starts the tick subscription. The second only changes the speed, so the tick
    // count rises by one.
    wrapper->SetAutoScroll(60);
    wrapper->SetAutoScroll(120);
    EXPECT_TRUE(wrapper->IsAutoScrolling());
    EXPECT_EQ(wrapper->GetAutoScroll(), 120);
    EXPECT_EQ(manager.GetTickCount(), ticks + 1) << "one subscription for both calls";

    // One second of ticks at 120 px/s sets the target to 120, and the gliding position trails it
    // only slightly.
    for (int i = 0; i < 60; ++i) manager.Tick(1.0f / 60);
    EXPECT_NEAR(Bar().GetTarget(), 120, 0.01);
    EXPECT_GT(Bar().GetPosition(), 100) << "the bar follows closely";

    // Four more seconds would pass the end, so the position stops there while auto-scroll stays
    // on.
    for (int i = 0; i < 240; ++i) manager.Tick(1.0f / 60);
    EXPECT_EQ(Bar().GetPosition(), end) << "stopped at the end, still on";
    EXPECT_TRUE(wrapper->IsAutoScrolling());

    // One second at 600 px/s upward covers more than the whole scroll range, so the bar reaches 0.
    wrapper->SetAutoScroll(-600);
    for (int i = 0; i < 60; ++i) manager.Tick(1.0f / 60);
    EXPECT_EQ(Bar().GetPosition(), 0) << "a negative speed scrolls up";

    // Speed 0 ends auto-scroll and drops the subscription, so the tick count returns to where it
    // was.
    wrapper->SetAutoScroll(0);
    EXPECT_FALSE(wrapper->IsAutoScrolling());
    EXPECT_EQ(manager.GetTickCount(), ticks);
}

// Rows of 200 with dividers 6 high between them: divider i's top lies at 206 * i in the grid's
// content, plus the grid's border of 6.
TEST_F(ScrolledSplitWrapperTest, EnsureVisibleScrollsOnlyWhenNeeded)
{
    SetRows({200, 200, 200, 200});
    // The case values depend on these 6-pixel dividers and border.
    ASSERT_EQ(TheGrid().GetSplitterRect(Grid::kRows, 1).height, 6);
    ASSERT_EQ(TheGrid().GetBorderTop(), 6);
    struct Case {
        const char* name;
        float start;
        unsigned divider;
        float expected;
    };
    // The page is 300 high. From 0, divider 3, which ends at 624, needs 324. From 100 the view
    // ends at 400 but divider 2 ends at 418, hence 118. From 120 the view ends at 420, which holds
    // divider 2, so nothing moves. From 450 or 210, divider 1, which starts at 206, sits above or
    // across the top, so the view moves up to 206.
    const Case cases[] = {
        {"in view", 0, 1, 0},
        {"below: its bottom meets the view's bottom", 0, 3, 624 - kHeight},
        {"the last divider, the grid's bottom edge", 0, 4, 824 - kHeight},
        {"partly below", 100, 2, 418 - kHeight},
        {"in view lower down", 120, 2, 120},
        {"above: its top meets the view's top", 450, 1, 206},
        {"partly above", 210, 1, 206},
    };
    for (const Case& c : cases) {
        Bar().ScrollTo(true, true, c.start);
        wrapper->EnsureVisible(c.divider);
        Settle();
        EXPECT_EQ(Bar().GetPosition(), c.expected) << c.name;
    }
}

// Only the rows in view are visited by the paint walk, wherever the column is scrolled to.
TEST_F(ScrolledSplitWrapperTest, OnlyTheRowsInViewArePainted)
{
    test::EventLog log;
    std::vector<UI::Handle<test::RecordingContainer>> rows;
    std::vector<Grid::CellDesc> cells;
    for (int i = 0; i < 10; ++i) {
        // Each row logs its events into log under its own name, with a 50 by 200 rect.
        rows.push_back(test::RecordingContainer::Create(ui.Context(), "row" + std::to_string(i),
                                                        log, {0, 0, 50, 200}));
        rows.back()->SetPreferredSize(50, 200);
        wrapper->AddChild(rows.back());
        Grid::CellDesc desc;
        desc.container = rows.back();
        cells.push_back(desc);
    }
    TheGrid().SetCells(cells.data(), 1, int(cells.size()), true);
    UI::WindowManager& manager = ui.Context().GetWindowManager();
    // Making the wrapper the root lets manager.Paint walk it.
    manager.SetRoot(wrapper.Get());
    // The positions are the top, halfway into a row, deep inside, and the furthest end.
    for (const float scrolled : {0.0f, 150.0f, 1000.0f, Content() - kHeight}) {
        Bar().ScrollTo(true, true, scrolled);
        Settle();
        std::vector<std::string> expected;
        for (size_t i = 0; i < rows.size(); ++i) {
            const float y = rows[i]->GetOuterPosition().y;
            // A row is in view when any part of it overlaps the 300-pixel frame.
            if (y < kHeight && y + rows[i]->GetOuterSize().y > 0)
                expected.push_back("row" + std::to_string(i));
        }
        ASSERT_FALSE(expected.empty());
        // With 200-pixel rows and dividers between them, a 300-pixel frame shows at most three
        // rows.
        ASSERT_LT(expected.size(), 4u);
        log.clear();
        UI::DrawContext dc(ui.Context());
        dc.BeginFrame();
        manager.Paint(dc);
        dc.EndFrame();
        std::vector<std::string> painted;
        for (const std::string& line : log)
            if (line.find(" paint") != std::string::npos)
                painted.push_back(line.substr(0, line.find(' ')));
        EXPECT_EQ(painted, expected) << "scrolled by " << scrolled;
        // The range is half open: end - first is the number of rows in view.
        const auto [first, end] = wrapper->GetRowsInView();
        EXPECT_EQ(size_t(end - first), expected.size()) << "scrolled by " << scrolled;
        EXPECT_EQ("row" + std::to_string(first), expected.front()) << "scrolled by " << scrolled;
    }
    // The root is cleared so the manager no longer walks the wrapper once the test ends.
    manager.SetRoot(nullptr);
    for (const auto& row : rows) row->RemoveFromParent();
}

TEST_F(ScrolledSplitWrapperTest, ResizingKeepsTheBarOnTheRightEdge)
{
    SetRows({200, 200});
    // At 500 high, two 200 rows fit, so the grid fills the frame and the bar stays hidden.
    wrapper->SetSize(600, 500);
    EXPECT_EQ(BarLeft(), 600 - BarOuterWidth());
    EXPECT_EQ(Bar().GetLength(), 500);
    EXPECT_EQ(GridOuterSize().x, 600);
    EXPECT_EQ(GridOuterSize().y, 500);
    EXPECT_EQ(Bar().GetPageSize(), 500);
    EXPECT_FALSE(Bar().IsVisible());

    // Only the height shrinks below the content; the bar and gap appear without any row being
    // added.
    wrapper->SetSize(600, 300);
    EXPECT_TRUE(Bar().IsVisible());
    EXPECT_EQ(GridOuterSize().y, Content());
    EXPECT_EQ(Gap(), BarOuterWidth());
}

}  // namespace
