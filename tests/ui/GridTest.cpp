/*
 * Exercises UI::Grid, a container that splits its client area into columns and rows of cells
 * separated by dividers, each with a position and a half-thickness. The static Grid::Distribute
 * shares a total extent among tracks within their minimums and maximums. The fixture drives a grid
 * at (10, 20) inside a recording root under the window manager, setting cells, resizing, moving
 * dividers and feeding mouse and drag events. Target dividers (GetDividers) change at once, while
 * displayed dividers (GetDisplayedDividers) either snap or glide toward them on each wm.Tick. Cell
 * containers, painting, cursors and the row search all follow these positions.
 */
#include "ui/Grid.h"

#include "tests/support/RecordingContainer.h"
#include "tests/support/UiTestContext.h"
#include "ui/DrawContext.h"
#include "ui/WindowManager.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using UI::Grid;
using UI::Handle;

// Used as the maximum of a track or cell that has no upper limit.
constexpr float kInf = FLT_MAX;
// The value GetActiveDivider returns while no divider is active.
constexpr size_t kNone = Grid::kNone;

std::vector<float> Positions(const std::vector<Grid::Divider>& dividers)
{
    std::vector<float> out;
    for (const Grid::Divider& d : dividers) out.push_back(d.pos);
    return out;
}

std::string Describe(const std::vector<float>& values)
{
    std::string out;
    for (float v : values) out += std::to_string(v) + " ";
    return out;
}

// Compares element by element within the tolerance and prints the whole actual list on a mismatch;
// a size mismatch ends the check before any element is compared.
void ExpectNear(const std::vector<float>& actual, const std::vector<float>& expected,
                const std::string& name, float tolerance = 0.01f)
{
    ASSERT_EQ(actual.size(), expected.size()) << name;
    for (size_t i = 0; i < actual.size(); ++i)
        EXPECT_NEAR(actual[i], expected[i], tolerance)
            << name << ": value " << i << " of " << Describe(actual);
}

TEST(GridDistributeTest, TracksShareTheChangeWithinTheirLimits)
{
    using Track = Grid::Track;
    const struct Case {
        const char* name;
        std::vector<Track> tracks;
        float total;
        std::vector<float> expected;
    } cases[] = {
        {"growing in proportion", {{100, 0, kInf, false}, {300, 0, kInf, false}}, 800, {200, 600}},
        {"shrinking in proportion", {{100, 0, kInf, false}, {300, 0, kInf, false}}, 200, {50, 150}},
        {"a minimum settles first and passes the rest on",
         {{100, 90, kInf, false}, {100, 0, kInf, false}},
         100,
         {90, 10}},
        {"a maximum settles first and passes the rest on",
         {{100, 0, 120, false}, {100, 0, kInf, false}},
         400,
         {120, 280}},
        {"a fixed track keeps its extent while the flexible absorb the change",
         {{100, 0, kInf, true}, {100, 0, kInf, false}},
         300,
         {100, 200}},
        {"a fixed track grows once the flexible sit at their maximum",
         {{100, 0, kInf, true}, {100, 0, 150, false}},
         400,
         {250, 150}},
        {"a fixed track shrinks once the flexible sit at their minimum",
         {{100, 0, kInf, true}, {100, 80, kInf, false}},
         120,
         {40, 80}},
        {"minimums beyond the total stay",
         {{100, 200, kInf, false}, {100, 300, kInf, false}},
         100,
         {200, 300}},
        {"the maximum wins over the minimum", {{100, 50, 40, false}}, 100, {40}},
        {"extents of zero share evenly",
         {{0, 0, kInf, false}, {0, 0, kInf, false}, {0, 0, kInf, false}},
         300,
         {100, 100, 100}},
        {"fixed extents of zero share evenly",
         {{0, 0, kInf, true}, {0, 0, kInf, true}},
         50,
         {25, 25}},
        {"a zero extent beside others gets nothing",
         {{0, 0, kInf, false}, {100, 0, kInf, false}},
         300,
         {0, 300}},
    };
    // Each case works on a copy of its tracks. For example, with "a minimum settles first", an
    // even split of 100 would give 50 and 50, but track 0 is clamped to its minimum of 90 and the
    // remaining 10 goes to the other track. With "a fixed track grows", the flexible track stops
    // at its maximum of 150, so the fixed track takes 400 - 150 = 250.
    for (const Case& c : cases) {
        std::vector<Track> tracks = c.tracks;
        Grid::Distribute(c.total, tracks.data(), tracks.size());
        std::vector<float> extents;
        for (const Track& t : tracks) extents.push_back(t.extent);
        ExpectNear(extents, c.expected, c.name);
    }
    // A null pointer with a count of zero must not be touched.
    Grid::Distribute(100, nullptr, 0);  // no tracks: nothing to do
}

// A grid at (10, 20) in a root container, cells without containers unless a test adds them.
class GridTest : public testing::Test {
protected:
    // The root is an 800 x 600 recording container given to the window manager, so that ticks and
    // mouse events reach the grid inside it.
    void SetUp() override
    {
        root = test::RecordingContainer::Create(ui.Context(), "root", log, {0, 0, 800, 600});
        grid = Grid::Create({&ui.Context()});
        root->AddChild(grid);
        grid->SetPosition(10, 20);
        wm.SetRoot(root.Get());
    }
    static Grid::CellDesc Cell(float width, float height, float minWidth = 0, float minHeight = 0)
    {
        Grid::CellDesc cell;
        cell.width = width;
        cell.height = height;
        cell.minWidth = minWidth;
        cell.minHeight = minHeight;
        return cell;
    }
    // Three columns asking for 100, 100 and 200 pixels (minimum 50) in one row; at a client
    // width of 412 the dividers sit at 0, 103, 209 and 412.
    void ThreeColumns(bool fixedLast = false, float flexibleMax = kInf)
    {
        // 100 + 100 + 200 plus two inner dividers of thickness 6 is exactly 412, so nothing is
        // scaled. Divider 1 sits at 100 + 3 = 103, and divider 2 at 103 + 3 + 100 + 3 = 209.
        grid->SetSize(412, 100);
        std::vector<Grid::CellDesc> cells = {Cell(100, 100, 50), Cell(100, 100, 50),
                                             Cell(200, 100, 50)};
        cells[0].maxWidth = cells[1].maxWidth = flexibleMax;
        cells[2].stretchX = !fixedLast;
        grid->SetCells(cells.data(), 3, 1, true);
    }
    // Columns and Rows read the target positions; ShownRows reads the displayed ones, which lag
    // behind while gliding.
    std::vector<float> Columns() { return Positions(grid->GetDividers(Grid::kColumns)); }
    std::vector<float> Rows() { return Positions(grid->GetDividers(Grid::kRows)); }
    std::vector<float> ShownRows() { return Positions(grid->GetDisplayedDividers(Grid::kRows)); }
    // Coordinates are in window space, so grid-local x is window x minus 10.
    void Mouse(int type, float x, float y) { wm.OnMouse(type, x, y, 0); }

    test::EventLog log;
    test::UiTestContext ui;
    UI::WindowManager& wm = ui.Context().GetWindowManager();
    Handle<test::RecordingContainer> root;
    Handle<Grid> grid;
};

TEST_F(GridTest, AFreshGridHasOneDividerPerAxisAndBordersOfTheSplitterThickness)
{
    EXPECT_EQ(grid->GetColumnCount(), 0);
    EXPECT_EQ(grid->GetRowCount(), 0);
    EXPECT_TRUE(grid->GetDisplayedDividers(Grid::kColumns).empty());
    // The borders equal the full splitter thickness of 6, which is twice the half of 3 that inner
    // dividers get.
    EXPECT_EQ(grid->GetBorderLeft(), 6);
    EXPECT_EQ(grid->GetBorderBottom(), 6);
    EXPECT_TRUE(grid->GetSnap());
}

TEST_F(GridTest, SetCellsStartsFromTheAskedSizesAndFollowsTheClientSize)
{
    ThreeColumns();
    ExpectNear(Columns(), {0, 103, 209, 412}, "columns");
    ExpectNear(Rows(), {0, 100}, "rows");
    const auto& d = grid->GetDividers(Grid::kColumns);
    EXPECT_EQ(d[0].half, 0);
    EXPECT_EQ(d[1].half, 3);
    EXPECT_EQ(d[3].half, 0);
    // Minimums and the halves on both sides of every column.
    EXPECT_EQ(grid->GetPreferredSize().x, 3 * 50 + 2 * 6);

    // Edges keep a half of 0 and inner dividers a half of 3, and every position scales by 824 /
    // 412 = 2.
    grid->SetSize(824, 100);  // the same proportions at twice the size
    ExpectNear(Columns(), {0, 206, 418, 824}, "doubled");
}

TEST_F(GridTest, WithoutSnapAResizeGlidesToTheNewLayout)
{
    ThreeColumns();
    grid->SetSnap(false);
    grid->SetSize(824, 100);
    ExpectNear(Columns(), {0, 206, 418, 824}, "targets");
    const auto shown = [&] { return Positions(grid->GetDisplayedDividers(Grid::kColumns)); };
    ExpectNear(shown(), {0, 103, 209, 412}, "not moved yet");
    // Over a 0.1 s tick, the gap to the target shrinks by a factor of exp(-1). Divider 1 therefore
    // moves from 103 to 206 - 103 * 0.368, about 168.1. After 31 ticks the gap is 103 * exp(-31),
    // well under 0.001.
    wm.Tick(0.1f);
    const float f = std::exp(-1.0f);
    ExpectNear(shown(), {0, 206 - 103 * f, 418 - 209 * f, 824 - 412 * f}, "one tick");
    for (int i = 0; i < 30; ++i) wm.Tick(0.1f);
    ExpectNear(shown(), {0, 206, 418, 824}, "converged", 0.001f);
}

TEST_F(GridTest, MoveDividerPushesOrRescales)
{
    const struct Case {
        const char* name;
        bool proportional;
        size_t index;
        float target;
        std::vector<float> expected;
    } cases[] = {
        {"push within the limits moves one divider", false, 1, 150, {0, 150, 209, 412}},
        {"push past a minimum moves the neighbour", false, 1, 200, {0, 200, 256, 412}},
        {"push past every minimum stops at the limit", false, 1, 400, {0, 303, 359, 412}},
        {"push below the first minimum stops there", false, 2, 10, {0, 53, 109, 412}},
        {"proportional rescales both sides", true, 1, 200, {0, 200, 272.72f, 412}},
        {"proportional down to the minimums", true, 1, 300, {0, 300, 356, 412}},
        {"the trailing edge rescales all", true, 3, 206, {0, 53, 109, 206}},
    };
    // Push cases: target 200 forces divider 2 to 200 + 3 + 50 + 3 = 256, and the furthest divider
    // 1 can go is 412 - 3 - 50 - 3 - 3 - 50 - 3 = 303. Proportional cases scale the offsets on the
    // far side: divider 2 was 106 past divider 1 over a span of 309, so at 200 it becomes 200 +
    // 106 * 212 / 309 = 272.72, unless that breaks a minimum.
    for (const Case& c : cases) {
        ThreeColumns();
        grid->MoveDivider(Grid::kColumns, c.index, c.proportional, c.target);
        ExpectNear(Columns(), c.expected, c.name);
    }
}

TEST_F(GridTest, FixedColumnsChangeOnlyWhenTheFlexibleOnesCannot)
{
    ThreeColumns(true);
    // The fixed column keeps 200 + 3, so divider 2 stays at 512 - 203 = 309. The flexible span
    // 0..209 scales to 0..309, which puts divider 1 at 103 * 309 / 209 = 152.28.
    grid->SetSize(512, 100);
    ExpectNear(Columns(), {0, 152.28f, 309, 512}, "flexible take the change");

    ThreeColumns(true, 120);  // flexible columns at most 120 wide
    // With the flexible columns capped at 120, divider 1 goes to 120 + 3 = 123 and divider 2 to
    // 123 + 3 + 120 + 3 = 249; the fixed column takes everything past 249.
    grid->SetSize(512, 100);
    ExpectNear(Columns(), {0, 123, 249, 512}, "fixed takes what is left");
}

TEST_F(GridTest, MinimumsBeyondTheClientSizePutTheTrailingEdgeOutside)
{
    ThreeColumns();
    grid->SetSize(100, 100);
    // 3 * 50 + 2 * 6 = 162 is more than 100, so the layout stays at the minimums and the trailing
    // edge ends up beyond the client width.
    ExpectNear(Columns(), {0, 53, 109, 162}, "at the minimums");
}

TEST_F(GridTest, EmptyAndZeroSizedLayoutsStayFinite)
{
    grid->SetSize(300, 200);
    const struct Case {
        const char* name;
        int columns;
        int rows;
        std::vector<float> columnPositions;
        std::vector<float> rowPositions;
    } cases[] = {
        {"no rows", 3, 0, {0, 75, 225, 300}, {0}},
        {"no columns", 0, 2, {0}, {0, 100, 200}},
        {"neither", 0, 0, {0}, {0}},
        {"one cell of size zero", 1, 1, {0, 300}, {0, 200}},
    };
    // Cells of size zero and empty axes must give finite positions: an axis with no tracks keeps a
    // single divider at 0, and the others still span the client size.
    for (const Case& c : cases) {
        std::vector<Grid::CellDesc> cells(size_t(c.columns * c.rows), Cell(0, 0));
        grid->SetCells(cells.data(), c.columns, c.rows, true);
        ExpectNear(Columns(), c.columnPositions, std::string(c.name) + " columns");
        ExpectNear(Rows(), c.rowPositions, std::string(c.name) + " rows");
    }
}

TEST_F(GridTest, ARowInsertedIntoAnEmptyGridFillsTheClientHeight)
{
    grid->SetSize(300, 200);
    grid->SetCells(nullptr, 1, 0, true);
    auto cell = test::RecordingContainer::Create(ui.Context(), "cell", log, {0, 0, 0, 0});
    root->AddChild(cell);
    Grid::CellDesc desc;
    desc.container = cell;
    // With one column and no rows, the inserted row fills the full client height, and both of its
    // dividers are edges with a half of 0.
    grid->InsertRow(&desc, 0);
    EXPECT_EQ(grid->GetRowCount(), 1);
    ExpectNear(Rows(), {0, 200}, "rows");
    EXPECT_EQ(grid->GetDividers(Grid::kRows)[0].half, 0);
    EXPECT_EQ(grid->GetDividers(Grid::kRows)[1].half, 0);
    EXPECT_EQ(grid->GetCell(0, 0), cell.Get());

    // The cell is placed on a tick, here a long one, at the grid's position and with the grid's
    // full client size, since the cell has no borders.
    wm.Tick(5);
    EXPECT_EQ(cell->GetPosition().x, 10);
    EXPECT_EQ(cell->GetPosition().y, 20);
    EXPECT_EQ(cell->GetSize().x, 300);
    EXPECT_EQ(cell->GetSize().y, 200);
}

TEST_F(GridTest, SameCountsGlideAndOtherCountsSnap)
{
    grid->SetSize(206, 206);
    std::vector<Grid::CellDesc> cells = {Cell(100, 100), Cell(100, 100)};
    grid->SetCells(cells.data(), 1, 2, false);  // new counts: snaps
    ExpectNear(ShownRows(), {0, 103, 206}, "snapped");

    cells[0].height = 300;
    cells[1].height = 100;
    grid->SetCells(cells.data(), 1, 2, false);
    // Laid out at 303 and 406, then shrunk in proportion to fit 206.
    const float target = 206 - 206.0f * 103 / 406;
    ExpectNear(Rows(), {0, target, 206}, "targets");
    ExpectNear(ShownRows(), {0, 103, 206}, "not moved yet");
    wm.Tick(0.1f);  // the gap shrinks by exp(-1)
    ExpectNear(ShownRows(), {0, target - (target - 103) * std::exp(-1.0f), 206}, "one tick");
    for (int i = 0; i < 30; ++i) wm.Tick(0.1f);
    ExpectNear(ShownRows(), {0, target, 206}, "converged", 0.001f);

    // Passing true copies the targets to the displayed dividers straight away, with no glide.
    grid->SetCells(cells.data(), 1, 2, true);  // immediate
    ExpectNear(ShownRows(), Rows(), "immediate");
}

TEST_F(GridTest, InsertedRowsOpenFromTheirDividerAndRemovedRowsCloseIntoOne)
{
    grid->SetSize(100, 206);
    std::vector<Grid::CellDesc> cells = {Cell(100, 100), Cell(100, 100)};
    grid->SetCells(cells.data(), 1, 2, true);

    const Grid::CellDesc inserted = Cell(100, 100);
    grid->InsertRow(&inserted, 1);
    EXPECT_EQ(grid->GetRowCount(), 3);
    // The average row (100) plus a divider was inserted, then all rows shrank to fit 206.
    const float middle = 206.0f * 106 / 312;
    const float outer = (206.0f - middle) * 103 / 206;
    ExpectNear(Rows(), {0, outer, outer + middle, 206}, "targets");
    const auto& shown = grid->GetDisplayedDividers(Grid::kRows);
    // The old divider at 103, which spans 100..106, is split into two 3-pixel dividers centred at
    // 101.5 and 104.5. The new row therefore starts with no height and opens as the ticks go by.
    ExpectNear(ShownRows(), {0, 101.5f, 104.5f, 206}, "split divider");
    EXPECT_EQ(shown[1].half, 1.5f);
    EXPECT_EQ(shown[2].half, 1.5f);
    for (int i = 0; i < 50; ++i) wm.Tick(0.1f);
    ExpectNear(ShownRows(), Rows(), "opened", 0.001f);

    const std::vector<float> before = ShownRows();
    grid->RemoveRow(1, false);
    EXPECT_EQ(grid->GetRowCount(), 2);
    ExpectNear(Rows(), {0, 103, 206}, "closed targets");
    // One wide divider spanning the removed row and both its dividers.
    EXPECT_NEAR(shown[1].pos, (before[1] - 3 + before[2] + 3) / 2, 0.01f);
    EXPECT_NEAR(shown[1].half, (before[2] + 3 - (before[1] - 3)) / 2, 0.01f);
    EXPECT_EQ(shown.size(), 3u);

    // A row inserted at index 0 gets a leading edge with a half of 0, and the old leading edge
    // becomes an inner divider with a half of 3. Removing the row gives the new first divider a
    // half of 0 again.
    grid->InsertRow(&inserted, 0);  // a new leading row
    EXPECT_EQ(grid->GetDividers(Grid::kRows)[0].half, 0);
    EXPECT_EQ(grid->GetDividers(Grid::kRows)[1].half, 3);
    grid->RemoveRow(0, false);
    EXPECT_EQ(grid->GetDividers(Grid::kRows)[0].half, 0);
}

TEST_F(GridTest, RemoveRowCanDestroyItsCells)
{
    grid->SetSize(100, 206);
    bool destroyed = false;
    auto cell = test::RecordingContainer::Create(ui.Context(), "cell", log, {0, 0, 0, 0});
    cell->react = [&](const std::string& event) { destroyed = destroyed || event == "destroyed"; };
    root->AddChild(cell);
    Grid::CellDesc cells[2] = {Cell(100, 100), Cell(100, 100)};
    cells[0].container = cell;
    grid->SetCells(cells, 1, 2, true);
    cells[0].container.Reset();
    cell.Reset();  // the parent's reference is the last
    // Passing true destroys the removed row's container. The remaining row had no container, so
    // its cell reads back as null.
    grid->RemoveRow(0, true);
    EXPECT_TRUE(destroyed);
    EXPECT_EQ(grid->GetRowCount(), 1);
    EXPECT_EQ(grid->GetCell(0, 0), nullptr);
}

TEST_F(GridTest, CellsArePlacedBesideTheGridOnTheNextTick)
{
    grid->SetSize(412, 100);
    std::vector<Handle<test::RecordingContainer>> containers;
    std::vector<Grid::CellDesc> cells;
    for (int i = 0; i < 3; ++i) {
        containers.push_back(test::RecordingContainer::Create(ui.Context(), "cell", log, {}));
        containers.back()->SetBorders(1, 2, 1, 2);
        root->AddChild(containers.back());
        cells.push_back(Cell(i == 2 ? 200 : 100, 100));
        cells.back().container = containers.back();
    }
    grid->SetCells(cells.data(), 3, 1, true);
    EXPECT_EQ(containers[1]->GetSize().x, 0);  // not before the tick
    wm.Tick(0.02f);
    const struct Case {
        float x;
        float width;
    } expected[] = {{0, 100}, {106, 100}, {212, 200}};
    for (size_t i = 0; i < 3; ++i) {
        // Outer rectangle at the content span, offset by the grid's position.
        EXPECT_EQ(containers[i]->GetPosition().x, 10 + expected[i].x + 1) << i;
        EXPECT_EQ(containers[i]->GetPosition().y, 20 + 2) << i;
        EXPECT_EQ(containers[i]->GetSize().x, expected[i].width - 2) << i;
        EXPECT_EQ(containers[i]->GetSize().y, 100 - 4) << i;
    }
    // Moving the grid moves its cells at once, without waiting for a tick: 30 + 0 + 1 and 40 + 2.
    grid->SetPosition(30, 40);
    EXPECT_EQ(containers[0]->GetPosition().x, 31);
    EXPECT_EQ(containers[0]->GetPosition().y, 42);

    containers[1]->SetVisible(false);
    grid->SetSize(824, 100);
    // At 824, column 0 spans 0..206, so its content is 206 - 3 wide, less 2 for the container
    // borders. The hidden container 1 keeps its old width of 98.
    EXPECT_EQ(containers[0]->GetSize().x, 206 - 3 - 2);
    EXPECT_EQ(containers[1]->GetSize().x, 100 - 2);  // hidden cells are left alone
}

TEST_F(GridTest, ACellThatOutgrowsItsColumnWidensIt)
{
    ThreeColumns();
    auto cell = test::RecordingContainer::Create(ui.Context(), "cell", log, {});
    root->AddChild(cell);
    std::vector<Grid::CellDesc> cells = {Cell(100, 100), Cell(100, 100), Cell(200, 100)};
    cells[1].container = cell;
    grid->SetCells(cells.data(), 3, 1, true);
    ExpectNear(Columns(), {0, 103, 209, 412}, "before");
    const float preferredWidth = grid->GetPreferredSize().x;

    // The column widens so that its content between the dividers is 160, the trailing edge stays
    // at 412, and the grid's preferred width grows by the full 160.
    cell->SetPreferredSize(160, 20);  // 60 wider than its column's 100
    const std::vector<float> after = Columns();
    EXPECT_NEAR(after[2] - after[1] - 6, 160, 0.01f) << Describe(after);
    EXPECT_NEAR(after[3], 412, 0.01f);
    EXPECT_EQ(grid->GetPreferredSize().x, preferredWidth + 160);
}

TEST_F(GridTest, OnlyDraggableDividersShowACursorAndTakeAPress)
{
    ThreeColumns();
    const struct Case {
        const char* name;
        float x;
        float y;
        int cursor;
    } cases[] = {
        {"inner column divider", 103, 50, 12}, {"within the grab tolerance", 110, 50, 12},
        {"past the tolerance", 112, 50, -1},   {"leading edge", 0, 50, -1},
        {"trailing edge", 412, 50, -1},        {"inside a cell", 50, 50, -1},
    };
    for (const Case& c : cases) {
        // Inner dividers are grabbed within a small tolerance (110 still hits 103, 112 does not);
        // edges and cell interiors give -1, and only a grabbable spot reports the press as
        // handled.
        EXPECT_EQ(grid->GetCursor(c.x, c.y), c.cursor) << c.name;
        EXPECT_EQ(grid->OnMouseDown(UI::Container::kClientRegion, 2, 1, c.x, c.y), c.cursor != -1)
            << c.name;
    }
    EXPECT_EQ(wm.GetCapture(), nullptr);  // another button starts no drag
    EXPECT_EQ(grid->GetActiveDivider(Grid::kColumns), kNone);
    EXPECT_FALSE(grid->OnMouseDown(0, 1, 1, 103, 50));  // outside the client region

    // Two rows as well: their crossing resizes both ways.
    std::vector<Grid::CellDesc> cells(6, Cell(100, 47));
    grid->SetCells(cells.data(), 3, 2, true);
    const float column = Columns()[1];
    EXPECT_EQ(grid->GetCursor(column, 50), 8);
    EXPECT_EQ(grid->GetCursor(50, 50), 10);

    // A divider whose neighbours cannot give way is not draggable.
    for (Grid::CellDesc& cell : cells) cell.maxWidth = cell.minWidth = 100;
    grid->SetCells(cells.data(), 3, 2, true);
    EXPECT_EQ(grid->GetCursor(103, 80), -1);
}

TEST_F(GridTest, DraggingADividerRescalesAndCtrlPushes)
{
    const struct Case {
        const char* name;
        bool control;
        std::vector<float> expected;
    } cases[] = {
        {"plain drag keeps the proportions", false, {0, 200, 272.72f, 412}},
        {"Ctrl drag pushes the neighbour", true, {0, 200, 256, 412}},
    };
    for (const Case& c : cases) {
        ThreeColumns();
        ui.system.keysDown.clear();
        // The control cases mark a key as held in the fake system layer before the press.
        if (c.control) ui.system.keysDown.insert(17);
        // Grabbed 2 pixels right of the divider at 103 (window x = 10 + 105).
        Mouse(UI::kMouseLeftDown, 115, 70);
        EXPECT_EQ(wm.GetCapture(), grid.Get()) << c.name;
        Mouse(UI::kMouseMove, 10 + 202, 70);
        ExpectNear(Columns(), c.expected, c.name);
        // A drag does not glide.
        ExpectNear(Positions(grid->GetDisplayedDividers(Grid::kColumns)), c.expected, c.name);
        Mouse(UI::kMouseLeftUp, 10 + 202, 70);
        EXPECT_EQ(wm.GetCapture(), nullptr) << c.name;
        EXPECT_EQ(grid->GetActiveDivider(Grid::kColumns), kNone) << c.name;
    }
}

TEST_F(GridTest, DragsOverDividersAreOfferedToTheOwner)
{
    ThreeColumns();
    std::vector<std::string> calls;
    bool accept = true;
    grid->DragOverCallback = [&](UI::DragDropEntity&, size_t row, size_t column) {
        calls.push_back("over " + std::to_string(int(row)) + " " + std::to_string(int(column)));
        return accept;
    };
    grid->DropCallback = [&](UI::DragDropEntity&, size_t row, size_t column) {
        calls.push_back("drop " + std::to_string(int(row)) + " " + std::to_string(int(column)));
    };
    grid->DragLeaveCallback = [&](size_t row, size_t column) {
        calls.push_back("leave " + std::to_string(int(row)) + " " + std::to_string(int(column)));
    };
    test::TestDragEntity entity;
    const int client = UI::Container::kClientRegion;

    // OnDragOver asks the owner only when a divider is under the point, and it returns the owner's
    // answer. Accepting makes that divider the active one, and OnDragLeave clears it.
    EXPECT_FALSE(grid->OnDragOver(client, entity, 50, 50));  // no divider: not asked
    EXPECT_TRUE(grid->OnDragOver(client, entity, 412, 50));  // the edges count
    EXPECT_EQ(grid->GetActiveDivider(Grid::kColumns), 3u);
    grid->OnDragLeave();
    EXPECT_EQ(grid->GetActiveDivider(Grid::kColumns), kNone);
    accept = false;
    EXPECT_FALSE(grid->OnDragOver(client, entity, 209, 50));
    EXPECT_EQ(grid->GetActiveDivider(Grid::kColumns), kNone);

    // The owner widens the divider while the drag is over it; the drop restores it.
    accept = true;
    EXPECT_TRUE(grid->OnDragOver(client, entity, 209, 50));
    // SetSplitterWidth takes the full width, so 40 gives a half of 20. The drop then restores the
    // half of 3 and clears the active divider.
    grid->SetSplitterWidth(Grid::kColumns, 2, 40);
    EXPECT_EQ(grid->GetDividers(Grid::kColumns)[2].half, 20);
    EXPECT_EQ(grid->GetSplitterRect(Grid::kColumns, 2).width, 40);
    grid->OnDrop(entity, 209, 50);
    EXPECT_EQ(grid->GetDividers(Grid::kColumns)[2].half, 3);
    EXPECT_EQ(grid->GetActiveDivider(Grid::kColumns), kNone);

    // A drop beside every divider calls nothing but still restores the width.
    EXPECT_TRUE(grid->OnDragOver(client, entity, 103, 50));
    grid->SetSplitterWidth(Grid::kColumns, 1, 30);
    // Dropping at 50, away from every divider, skips DropCallback, so the recorded calls end with
    // "over -1 1"; the widened divider is still restored.
    grid->OnDrop(entity, 50, 50);
    EXPECT_EQ(grid->GetDividers(Grid::kColumns)[1].half, 3);

    // Over a column divider, the row argument prints as -1 and the column is the divider's index.
    EXPECT_EQ(calls, (std::vector<std::string>{"over -1 3", "leave -1 3", "over -1 2", "over -1 2",
                                               "drop -1 2", "over -1 1"}));

    // Without a DragOverCallback, no drag is accepted, even over a divider.
    grid->DragOverCallback = nullptr;
    EXPECT_FALSE(grid->OnDragOver(client, entity, 209, 50));
}

TEST_F(GridTest, OnlyInnerDividersArePaintedInTheirStateFrame)
{
    grid->SetSize(412, 206);
    std::vector<Grid::CellDesc> cells(6, Cell(100, 100));
    grid->SetCells(cells.data(), 3, 2, true);
    const int vsplit = ui.Atlas().Find("ui/vsplit");
    const int hsplit = ui.Atlas().Find("ui/hsplit");
    grid->SetSplitterColor(Grid::kRows, 0x80FF00FF);
    const auto paint = [&] {
        ui.render.ClearDrawing();
        UI::DrawContext dc(ui.Context());
        dc.BeginFrame();
        grid->OnPaint(dc);
        return ui.render.quads;
    };
    const auto& columnSprite = ui.Atlas().GetSprite(vsplit);
    const auto& rowSprite = ui.Atlas().GetSprite(hsplit);

    // Column quads come first, then row quads. Column quads run from y 5 to 206 - 5, and the row
    // quad from x 5 to 412 - 5; columns keep a white colour, while rows take the colour set above.
    auto quads = paint();
    ASSERT_EQ(quads.size(), 3u);  // two column dividers, one row divider
    EXPECT_EQ(quads[0].index, columnSprite.firstRect);
    EXPECT_EQ(quads[0].rect.y, 5);
    EXPECT_EQ(quads[0].rect.height, 206 - 10);
    EXPECT_EQ(quads[0].color, 0xFFFFFFFFu);
    EXPECT_EQ(quads[2].index, rowSprite.firstRect);
    EXPECT_EQ(quads[2].rect.x, 5);
    EXPECT_EQ(quads[2].rect.width, 412 - 10);
    EXPECT_EQ(quads[2].color, 0x80FF00FFu);

    grid->OnMouseDown(UI::Container::kClientRegion, 1, 1, Columns()[1], 50);
    quads = paint();
    // Pressing divider 1 draws it with frame 1 of its sprite and leaves divider 2 on frame 0; a
    // disabled grid draws every divider with frame 3.
    EXPECT_EQ(quads[0].index, columnSprite.firstRect + 1);  // hot
    EXPECT_EQ(quads[1].index, columnSprite.firstRect);
    grid->OnMouseUp(UI::Container::kClientRegion, 1, false, 103, 50);

    grid->SetEnabled(false);
    quads = paint();
    for (const auto& q : quads)
        EXPECT_TRUE(q.index == columnSprite.firstRect + 3 || q.index == rowSprite.firstRect + 3);
}

// The chart column widens its edges while a metric is dragged over it and narrows them back to
// nothing afterwards: the glide must arrive at 0, or a splitter stays drawn on each edge.
TEST_F(GridTest, NarrowedEdgesStopBeingPaintedWithinASecond)
{
    grid->SetSize(412, 206);
    std::vector<Grid::CellDesc> cells(2, Cell(100, 100));
    grid->SetCells(cells.data(), 1, 2, true);
    const int hsplit = ui.Atlas().Find("ui/hsplit");
    const auto& rowSprite = ui.Atlas().GetSprite(hsplit);
    const auto rowQuads = [&] {
        ui.render.ClearDrawing();
        UI::DrawContext dc(ui.Context());
        dc.BeginFrame();
        grid->OnPaint(dc);
        size_t n = 0;
        for (const auto& q : ui.render.quads)
            if (q.index >= rowSprite.firstRect && q.index < rowSprite.firstRect + 4) ++n;
        return n;
    };
    ASSERT_EQ(rowQuads(), 1u);  // the inner divider only

    for (const int fps : {30, 60}) {
        const float frame = 1.0f / float(fps);
        // Both edges of the two-row grid are widened to 12, and a second of frames at 30 or 60 fps
        // makes them drawn. Narrowing them back to 0 is then checked with exact equality, so a
        // glide that only nears 0 would fail.
        for (size_t edge : {size_t(0), size_t(2)}) grid->SetSplitterWidth(Grid::kRows, edge, 12);
        for (int i = 0; i < fps; ++i) wm.Tick(frame);
        EXPECT_EQ(rowQuads(), 3u) << fps << " fps: widened";
        for (size_t edge : {size_t(0), size_t(2)}) grid->SetSplitterWidth(Grid::kRows, edge, 0);
        for (int i = 0; i < fps; ++i) wm.Tick(frame);
        EXPECT_EQ(rowQuads(), 1u) << fps << " fps: an edge is still drawn after a second";
        EXPECT_EQ(grid->GetDisplayedDividers(Grid::kRows)[0].half, 0) << fps << " fps";
        EXPECT_EQ(grid->GetDisplayedDividers(Grid::kRows)[2].half, 0) << fps << " fps";
    }
}

// A column of a thousand rows seen through a small window: the grid finds the rows within a band
// by halving, paints only the dividers that reach into its clip, and a settled grid's tick
// places no cell again.
TEST_F(GridTest, ALongColumnWorksOnlyOnWhatIsInView)
{
    constexpr int kRows = 1000;
    grid->SetSize(400, 100);
    std::vector<Handle<UI::Container>> containers;
    std::vector<Grid::CellDesc> cells;
    for (int i = 0; i < kRows; ++i) {
        containers.push_back(UI::Container::Create({&ui.Context()}));
        // Each row is at least 50 high and rows are separated by 6-pixel dividers, so the column
        // is taller than 50 * 1000, as asserted below.
        containers.back()->SetPreferredSize(100, 50);
        root->AddChild(containers.back());
        cells.push_back(Cell(100, 50, 0, 50));
        cells.back().container = containers.back();
    }
    grid->SetCells(cells.data(), 1, kRows, true);
    wm.Tick(0.02f);
    const float height = grid->GetDividers(Grid::kRows).back().pos;
    ASSERT_GT(height, 50.0f * kRows);

    struct Band {
        const char* name;
        float top;
        float bottom;
        std::pair<int, int> rows{-1, -1};  // when not given: the rows whose cells the band meets
    };
    // Rows are alike, so the second one starts a row and a divider down.
    const float second = containers[1]->GetPosition().y - grid->GetPosition().y;
    const int rowAt4000 = int(4000 / second);
    const Band bands[] = {
        {"the top", 0, 300},
        {"from the middle of a row", 5000 + 25, 5300},
        {"from the first pixel of a row", second, second + 300},
        {"from the last pixel before a row", second - 1, second + 300},
        {"a band of no height within a row", 4000, 4000, {rowAt4000, rowAt4000 + 1}},
        {"the bottom", height - 300, height},
        {"past the end", height + 10, height + 300, {kRows, kRows}},
    };
    for (const Band& b : bands) {
        std::pair<int, int> expected = b.rows;
        // The expected rows are found by scanning every container for overlap with the open band,
        // giving a half-open [first, last) pair. A zero-height band inside a row gives that row
        // alone, and a band past the end gives the empty pair {1000, 1000}.
        if (expected.first < 0) {
            expected = {kRows, 0};  // never the grid's answer: the band must meet a row
            for (int row = 0; row < kRows; ++row) {
                const float y = containers[size_t(row)]->GetPosition().y - grid->GetPosition().y;
                if (y < b.bottom && y + containers[size_t(row)]->GetSize().y > b.top) {
                    expected.first = std::min(expected.first, row);
                    expected.second = row + 1;
                }
            }
        }
        EXPECT_EQ(grid->GetRowsWithin(b.top, b.bottom), expected) << b.name;
    }

    const auto paint = [&](const Band* clip) {
        ui.render.ClearDrawing();
        UI::DrawContext dc(ui.Context());
        dc.BeginFrame();
        if (clip) dc.PushClip({0, clip->top}, {400, clip->bottom - clip->top});
        grid->OnPaint(dc);
        if (clip) dc.PopClip();
        return ui.render.quads;
    };
    const auto all = paint(nullptr);
    // Unclipped, only the 999 inner row dividers are painted.
    ASSERT_EQ(all.size(), size_t(kRows - 1)) << "the inner row dividers";
    // A band whose top edge falls inside a divider's sprite.
    const float divider = all[10].rect.y;
    for (const Band& b : {Band{"a band", 5000, 5300}, Band{"across a divider", divider + 1, 900}}) {
        size_t expected = 0;
        for (const auto& q : all)
            expected += q.rect.y < b.bottom && q.rect.y + q.rect.height > b.top;
        EXPECT_EQ(paint(&b).size(), expected) << b.name;
        EXPECT_LT(expected, 10u) << b.name;
    }

    // After the grid settles, a container moved by hand stays put through a tick, so a settled
    // grid places no cells. Changing a divider's width starts a glide, and the next tick places
    // the cells again.
    for (int i = 0; i < 60; ++i) wm.Tick(0.02f);
    containers[500]->SetPosition(0, 0);
    wm.Tick(0.02f);
    EXPECT_EQ(containers[500]->GetPosition().y, 0) << "a settled grid placed its cells again";
    grid->SetSplitterWidth(Grid::kRows, 500, 20);
    wm.Tick(0.02f);
    EXPECT_NE(containers[500]->GetPosition().y, 0) << "a moving divider places them";
}

TEST_F(GridTest, GetCellsDescribesTheDisplayedLayout)
{
    ThreeColumns(true);
    std::vector<Grid::CellDesc> out(3);
    // The reported widths, 100, 100 and 200, are the content between the displayed dividers. The
    // fixed last column reports stretchX false, and every cell reports stretchY true.
    grid->GetCells(out.data());
    const float widths[3] = {100, 100, 200};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(out[i].width, widths[i]) << i;
        EXPECT_EQ(out[i].height, 100) << i;
        EXPECT_EQ(out[i].minWidth, 50) << i;
        EXPECT_EQ(out[i].stretchX, i != 2) << i;
        EXPECT_TRUE(out[i].stretchY) << i;
    }
    // Row divider 1 is the bottom edge: it sits at 100, has a half of 0, and so has a height of 0
    // across the full width of 412.
    const UI::Rect row = grid->GetSplitterRect(Grid::kRows, 1);
    EXPECT_EQ(row.y, 100);
    EXPECT_EQ(row.height, 0);
    EXPECT_EQ(row.width, 412);
}

TEST_F(GridTest, DestroyingTheGridUnhooksItsCells)
{
    auto cell = test::RecordingContainer::Create(ui.Context(), "cell", log, {});
    root->AddChild(cell);
    Grid::CellDesc desc = Cell(10, 10);
    desc.container = cell;
    grid->SetCells(&desc, 1, 1, true);
    // SetCells hooks the cell's PreferredSizeCallback.
    EXPECT_TRUE(bool(cell->PreferredSizeCallback));
    const size_t ticks = wm.GetTickCount();
    grid->RemoveFromParent();
    grid.Reset();
    // Releasing the grid clears that hook and removes one tick handler from the window manager, so
    // a later change to the cell's preferred size does not reach the grid.
    EXPECT_FALSE(bool(cell->PreferredSizeCallback));
    EXPECT_EQ(wm.GetTickCount(), ticks - 1);
    cell->SetPreferredSize(50, 50);  // no longer reaches the grid
}

}  // namespace
