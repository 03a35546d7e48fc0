/*
 * Tests the grouped, collapsible List widget over a seven-row source, driving it through direct
 * calls, key codes and mouse events sent through the window manager. The fixture hangs a list 200
 * wide and two lines tall at (10, 20) under a recording root and records every OnSelect and
 * OnRowPressed row. Most tests check visibility (RowTop, RowAtY, GetVisibleRowCount), the current
 * row and the scroll bar's content size together, because collapsing, removing or adding rows must
 * keep all three in step. Later tests cover dragging rows out, hover, wheel scrolling, column
 * widths and an adapter that is its own source.
 */
#include "ui/List.h"

#include "tests/support/DrawnText.h"
#include "tests/support/RecordingContainer.h"
#include "tests/support/UiTestContext.h"
#include "ui/Colors.h"
#include "ui/DrawContext.h"
#include "ui/KeyCodes.h"
#include "ui/ListDataSourceDefault.h"
#include "ui/WindowManager.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using UI::Handle;
using UI::List;
using UI::ListDataSourceDefault;

// The value the list reports when no row is current, hovered or hit, and the value OnSelect
// receives when the current row is cleared.
constexpr unsigned kNoRow = List::kNoRow;
// Row tops, content heights and scroll positions below are all multiples of this, so it must match
// the font the test context loads.
constexpr float kLine = 14;  // the line height of "ui/font/main" in the kit

// A default source whose rows can be dragged out.
class DraggableSource : public ListDataSourceDefault {
public:
    // Records each row it is asked for and hands back a TestDragEntity, whose payload the drag
    // test reads.
    std::unique_ptr<UI::DragDropEntity> CreateDragEntity(unsigned row) override
    {
        asked.push_back(row);
        return std::make_unique<test::TestDragEntity>();
    }
    // Rows in request order, so a test can check the list asked for the pressed row exactly once.
    std::vector<unsigned> asked;
};

// Rows of the fixture's source:
//   0 Fruit (group of 3)
//   1   apple
//   2   Berries (group of 1)
//   3     cherry
//   4 Veg (group of 1)
//   5   leek
//   6 water
void FillGroups(ListDataSourceDefault& source)
{
    // Every row is added flat first; the nesting in the table above comes only from the group
    // sizes set afterwards.
    for (const wchar_t* text :
         {L"Fruit", L"apple", L"Berries", L"cherry", L"Veg", L"leek", L"water"})
        source.AddRow(text, 0);
    // Fruit's three rows are 1 to 3, which include Berries and cherry, so Berries' group nests
    // inside Fruit's.
    source.SetGroupSize(0, 3);
    source.SetGroupSize(2, 1);
    // Veg covers only leek, which leaves water at row 6 outside every group.
    source.SetGroupSize(4, 1);
}

class ListTest : public testing::Test {
protected:
    // The source is filled before List::Create, so the list starts with all seven rows and no
    // notifications have fired yet.
    void SetUp() override
    {
        root = test::RecordingContainer::Create(ui.Context(), "root", log, {0, 0, 800, 600});
        wm.SetRoot(root.Get());
        FillGroups(source);
        // A page of only two lines (28) is what makes most moves and SetCurrentRow(…, true) calls
        // scroll; the position matches the offset the Mouse helper adds.
        list = List::Create({&ui.Context()}, &source, 10, 20, 200, 2 * kLine);
        root->AddChild(list);
        list->OnSelect = [this](unsigned row) { selected.push_back(row); };
        list->OnRowPressed = [this](unsigned row) { pressed.push_back(row); };
    }
    void TearDown() override
    {
        // Detaches the list so the root no longer holds it when the fixture's members are
        // destroyed.
        if (list) list->RemoveFromParent();
    }
    void Collapse(std::initializer_list<unsigned> rows)
    {
        // Collapses in the order given, which matters when an inner and an outer group are both
        // listed.
        for (unsigned row : rows) list->SetGroupCollapsed(row, true);
    }
    // A mouse event at a point in the list's client coordinates.
    void Mouse(int type, float x, float y) { wm.OnMouse(type, 10 + x, 20 + y, 0); }

    // Events recorded by the root container.
    test::EventLog log;
    DraggableSource source;  // before the context: the window manager may hold the list
    test::UiTestContext ui;
    // Bound after ui is constructed, since it is declared after it.
    UI::WindowManager& wm = ui.Context().GetWindowManager();
    Handle<test::RecordingContainer> root;
    Handle<List> list;
    // Each row reported through OnSelect, kNoRow included when the current row is cleared.
    std::vector<unsigned> selected;
    std::vector<unsigned> pressed;
};

// Also checks that a row added to the source reaches the list and its scroll bar without any call
// on the list.
TEST_F(ListTest, ANewListShowsEveryRowAndListensToItsSource)
{
    EXPECT_EQ(list->GetVisibleRowCount(), 7u);
    EXPECT_EQ(list->GetCurrentRow(), kNoRow);
    // Seven lines and the selection sprite's bottom margin.
    EXPECT_EQ(list->GetContentHeight(), 7 * kLine + 2);
    // 7 × 14 + 2 = 100, the same as the content height.
    EXPECT_EQ(list->GetScrollBar()->GetContentSize(), 7 * kLine + 2);
    // The page is the list's height, two lines.
    EXPECT_EQ(list->GetScrollBar()->GetPageSize(), 2 * kLine);
    EXPECT_EQ(list->GetBorderLeft(), 5);

    source.AddRow(L"ice", 0);
    EXPECT_EQ(list->GetVisibleRowCount(), 8u);
    EXPECT_EQ(list->GetScrollBar()->GetContentSize(), 8 * kLine + 2);
    // Row 7 is the new "ice"; row 8 is past the end and reports not enabled.
    EXPECT_TRUE(list->IsRowEnabled(7));
    EXPECT_FALSE(list->IsRowEnabled(8));
}

// Each case expands every row first, so it starts from the all-expanded state whatever the
// previous case collapsed.
TEST_F(ListTest, GroupWalksSkipCollapsedGroups)
{
    const struct Case {
        const char* name;
        std::vector<unsigned> collapsed;
        unsigned visible;
        // In line units; for example, with Berries collapsed, row 4 sits on the fourth visible
        // line, at 3 × 14 = 42.
        std::vector<float> tops;  // RowTop of rows 0 to 6, -1 for hidden
    } cases[] = {
        {"all expanded", {}, 7, {0, 1, 2, 3, 4, 5, 6}},
        {"nested group collapsed", {2}, 6, {0, 1, 2, -1, 3, 4, 5}},
        {"outer group collapsed", {0}, 4, {0, -1, -1, -1, 1, 2, 3}},
        {"both collapsed", {2, 0}, 4, {0, -1, -1, -1, 1, 2, 3}},
        {"inner collapsed inside the collapsed outer", {0, 2}, 4, {0, -1, -1, -1, 1, 2, 3}},
        {"two groups collapsed", {2, 4}, 5, {0, 1, 2, -1, 3, -1, 4}},
    };
    for (const Case& c : cases) {
        for (unsigned row = 0; row < 7; ++row) list->SetGroupCollapsed(row, false);
        Collapse({});
        for (unsigned row : c.collapsed) list->SetGroupCollapsed(row, true);
        EXPECT_EQ(list->GetVisibleRowCount(), c.visible) << c.name;
        EXPECT_EQ(list->GetContentHeight(), float(c.visible) * kLine + 2) << c.name;
        for (unsigned row = 0; row < 7; ++row) {
            // Hidden rows must report List::kHiddenRowTop rather than any position.
            const float expected = c.tops[row] < 0 ? List::kHiddenRowTop : c.tops[row] * kLine;
            EXPECT_EQ(list->RowTop(row), expected) << c.name << ", row " << row;
            if (c.tops[row] >= 0) {
                // A y one pixel below a row's top must map back to that row.
                EXPECT_EQ(list->RowAtY(expected + 1), row) << c.name << ", row " << row;
            }
        }
        // The y just past the last line hits no row, even though the content height adds a 2-pixel
        // margin there.
        EXPECT_EQ(list->RowAtY(float(c.visible) * kLine), kNoRow) << c.name;
        EXPECT_EQ(list->RowAtY(-1), kNoRow) << c.name;
    }
}

// Expanding Fruit shows apple and Berries but not cherry: 6 rows.
TEST_F(ListTest, ExpandingAnOuterGroupKeepsACollapsedInnerOneClosed)
{
    Collapse({2, 0});
    list->SetGroupCollapsed(0, false);
    EXPECT_EQ(list->GetVisibleRowCount(), 6u);
    EXPECT_EQ(list->RowTop(3), List::kHiddenRowTop);
}

TEST_F(ListTest, ACurrentRowInsideCollapsedGroupsOpensThem)
{
    Collapse({2, 0});
    // Passing true scrolls the row into view; the test at the next fixture compares with false,
    // which leaves the position at 0.
    list->SetCurrentRow(3, true);
    EXPECT_EQ(list->GetCurrentRow(), 3u);
    EXPECT_FALSE(list->IsCollapsed(0));
    EXPECT_FALSE(list->IsCollapsed(2));
    EXPECT_EQ(list->GetVisibleRowCount(), 7u);
    EXPECT_EQ(list->GetScrollBar()->GetContentSize(), 7 * kLine + 2);
    // Scrolled so that its bottom is the view's bottom.
    EXPECT_EQ(list->GetScrollPosition(), 4 * kLine - 2 * kLine);
    EXPECT_EQ(selected, std::vector<unsigned>{3});
    list->SetCurrentRow(3, true);  // the same row: nothing
    EXPECT_EQ(selected.size(), 1u);
}

// Hiding the current row moves it to the group's head and reports the head through OnSelect.
TEST_F(ListTest, CollapsingTheGroupOfTheCurrentRowMakesItsHeadCurrent)
{
    list->SetCurrentRow(3, false);
    EXPECT_EQ(list->GetScrollPosition(), 0);
    Collapse({0});
    EXPECT_EQ(list->GetCurrentRow(), 0u);
    EXPECT_EQ(selected, (std::vector<unsigned>{3, 0}));

    // Unless the head is disabled.
    list->SetGroupCollapsed(0, false);
    list->SetCurrentRow(5, false);
    // Veg is disabled, so when it collapses leek stays current even though it is now hidden.
    list->SetRowEnabled(4, false);
    Collapse({4});
    EXPECT_EQ(list->GetCurrentRow(), 5u);
}

// Each case gives the collapsed groups, the start row, one key, and the row expected afterwards;
// with two-line pages, Page Down from row 0 lands on row 4 and Page Up from 4 lands on 2.
TEST_F(ListTest, KeysMoveTheCurrentRowOverVisibleRows)
{
    const struct Case {
        const char* name;
        std::vector<unsigned> collapsed;
        unsigned start;
        int key;
        unsigned expected;
    } cases[] = {
        {"Down to the next row", {}, 0, UI::kKeyDown, 1},
        {"Down on a collapsed head skips its group", {0}, 0, UI::kKeyDown, 4},
        {"Down on the last row stays", {}, 6, UI::kKeyDown, 6},
        {"Up to the previous row", {}, 5, UI::kKeyUp, 4},
        {"Up after a collapsed group selects its head", {0}, 4, UI::kKeyUp, 0},
        {"Up after a nested collapsed group selects the outermost", {2, 0}, 4, UI::kKeyUp, 0},
        {"Up on the first row stays", {}, 0, UI::kKeyUp, 0},
        {"Home", {}, 5, UI::kKeyHome, 0},
        {"End", {}, 1, UI::kKeyEnd, 6},
        {"Page Down goes two pages down", {}, 0, UI::kKeyPageDown, 4},
        {"Page Down past the end takes the last row", {}, 3, UI::kKeyPageDown, 6},
        {"Page Up goes one page up", {}, 4, UI::kKeyPageUp, 2},
        {"Page Up near the top takes the first row", {}, 1, UI::kKeyPageUp, 0},
        {"Left collapses the current group", {}, 0, UI::kKeyLeft, 0},
        {"Right expands it", {0}, 0, UI::kKeyRight, 0},
    };
    for (const Case& c : cases) {
        for (unsigned row = 0; row < 7; ++row) list->SetGroupCollapsed(row, false);
        list->SetCurrentRow(c.start, false);
        for (unsigned row : c.collapsed) list->SetGroupCollapsed(row, true);
        // Set again after collapsing, because collapsing a group that holds the current row moves
        // it to the head; the assertion confirms the case starts where it says.
        list->SetCurrentRow(c.start, false);
        ASSERT_EQ(list->GetCurrentRow(), c.start) << c.name;
        // Every navigation key reports itself handled, even when the row does not change.
        EXPECT_TRUE(list->OnKeyDown(c.key, 0)) << c.name;
        EXPECT_EQ(list->GetCurrentRow(), c.expected) << c.name;
    }
    list->SetCurrentRow(0, false);
    list->OnKeyDown(UI::kKeyLeft, 0);
    EXPECT_TRUE(list->IsCollapsed(0));
    list->OnKeyDown(UI::kKeyRight, 0);
    EXPECT_FALSE(list->IsCollapsed(0));
    // Keys the list does not use return false so they can go elsewhere.
    EXPECT_FALSE(list->OnKeyDown(UI::kKeyEnter, 0));
    EXPECT_FALSE(list->OnKeyDown(UI::kKeyA, 0));
}

TEST_F(ListTest, DownOnACollapsedHeadDoesNotScroll)
{
    Collapse({0});
    list->SetCurrentRow(0, false);
    list->ScrollTo(0);
    list->OnKeyDown(UI::kKeyDown, 0);
    // Down from the collapsed Fruit jumps to Veg without scrolling.
    EXPECT_EQ(list->GetCurrentRow(), 4u);
    EXPECT_EQ(list->GetScrollPosition(), 0);
    list->OnKeyDown(UI::kKeyDown, 0);  // an ordinary move scrolls
    // Leek is the third visible line; its bottom 3 × 14 = 42 minus the 28 page gives 14.
    EXPECT_EQ(list->GetScrollPosition(), 3 * kLine - 2 * kLine);
}

TEST_F(ListTest, DisabledRowsCannotBecomeCurrent)
{
    list->SetCurrentRow(1, false);
    list->SetRowEnabled(2, false);
    // Down stops at apple rather than jumping over the disabled Berries.
    list->OnKeyDown(UI::kKeyDown, 0);  // keys do not skip it
    EXPECT_EQ(list->GetCurrentRow(), 1u);
    // Asking for a disabled row directly is refused too.
    list->SetCurrentRow(2, true);
    EXPECT_EQ(list->GetCurrentRow(), 1u);
    EXPECT_FALSE(list->IsRowEnabled(2));

    // With every row disabled, Home finds no row to make current.
    for (unsigned row = 0; row < 7; ++row) list->SetRowEnabled(row, false);
    list->SetCurrentRow(kNoRow, false);
    list->OnKeyDown(UI::kKeyHome, 0);
    EXPECT_EQ(list->GetCurrentRow(), kNoRow);
}

TEST_F(ListTest, RowsPastTheEndNeverBecomeCurrent)
{
    ListDataSourceDefault empty;
    // A list whose source has no rows at all.
    auto emptyList = List::Create({&ui.Context()}, &empty, 0, 0, 100, 100);
    std::vector<unsigned> calls;
    emptyList->OnSelect = [&](unsigned row) { calls.push_back(row); };
    for (int key : {UI::kKeyHome, UI::kKeyEnd, UI::kKeyDown, UI::kKeyUp, UI::kKeyPageDown,
                    UI::kKeyPageUp, UI::kKeyLeft, UI::kKeyRight}) {
        // Keys are still reported handled on an empty list, but no row becomes current.
        EXPECT_TRUE(emptyList->OnKeyDown(key, 0)) << key;
        EXPECT_EQ(emptyList->GetCurrentRow(), kNoRow) << key;
    }
    emptyList->SetCurrentRow(0, true);
    EXPECT_TRUE(calls.empty());

    // Rows 7 and 100 are past the end: neither is taken nor reported.
    list->SetCurrentRow(7, true);
    list->SetCurrentRow(100, true);
    EXPECT_EQ(list->GetCurrentRow(), kNoRow);
    EXPECT_TRUE(selected.empty());
}

TEST_F(ListTest, RemovedRowsShiftOrClearTheCurrentRow)
{
    list->SetCurrentRow(5, false);
    // Removing apple shifts leek from 5 to 4; OnSelect reports the new index.
    source.RemoveRow(1);
    EXPECT_EQ(list->GetCurrentRow(), 4u);
    EXPECT_EQ(source.GetCellText(4, 0), L"leek");
    EXPECT_EQ(list->GetVisibleRowCount(), 6u);
    // Removing the current row clears it and reports kNoRow.
    source.RemoveRow(4);
    EXPECT_EQ(list->GetCurrentRow(), kNoRow);
    EXPECT_EQ(selected, (std::vector<unsigned>{5, 4, kNoRow}));

    // A current row whose enabled bit is clear still moves with its row.
    list->SetCurrentRow(4, false);
    list->SetRowEnabled(4, false);
    // Removing Fruit shifts the disabled current water from 4 to 3.
    source.RemoveRow(0);
    EXPECT_EQ(list->GetCurrentRow(), 3u);
    EXPECT_EQ(source.GetCellText(3, 0), L"water");

    source.Clear();
    EXPECT_EQ(list->GetCurrentRow(), kNoRow);
    EXPECT_EQ(list->GetVisibleRowCount(), 0u);
    // With no rows, only the 2-pixel margin remains.
    EXPECT_EQ(list->GetContentHeight(), 2);
    EXPECT_FALSE(list->IsRowEnabled(0));
}

TEST_F(ListTest, ACollapsedHeadWhoseGroupChangesKeepsTheCountsRight)
{
    // Fruit collapsed hides apple, Berries and cherry: 4 visible.
    Collapse({0});
    EXPECT_EQ(list->GetVisibleRowCount(), 4u);
    source.SetGroupSize(0, 1);  // Berries and cherry come out of the collapsed group
    EXPECT_EQ(list->GetVisibleRowCount(), 6u);
    EXPECT_EQ(list->GetScrollBar()->GetContentSize(), 6 * kLine + 2);
    // The visible rows are 0, 2, 3, 4, 5, 6, so the sixth line (index 5) is water.
    EXPECT_EQ(list->RowAtY(5 * kLine + 1), 6u);
}

// With leek last and hidden in the collapsed Veg, End and Page Down land on its head, row 4.
TEST_F(ListTest, EndAndPageDownTakeTheGroupOfAHiddenLastRow)
{
    source.RemoveRow(6);  // leek, in Veg's group, is the last row now
    Collapse({4});
    for (int key : {UI::kKeyEnd, UI::kKeyPageDown}) {
        list->SetCurrentRow(1, false);
        list->OnKeyDown(key, 0);
        EXPECT_EQ(list->GetCurrentRow(), 4u) << key;
    }
}

TEST_F(ListTest, RowsInsertedIntoACollapsedGroupStayHidden)
{
    ListDataSourceDefault tail;
    tail.AddRow(L"head", 0);
    tail.AddRow(L"a", 0);
    auto tailList = List::Create({&ui.Context()}, &tail, 0, 0, 100, 100);
    // Set after Create, so the list learns of the group only through the source's notification.
    tail.SetGroupSize(0, 2);  // reaches past the last row, over the next one added
    tailList->SetGroupCollapsed(0, true);
    EXPECT_EQ(tailList->GetVisibleRowCount(), 1u);
    const float height = tailList->GetContentHeight();
    tail.AddRow(L"b", 0);
    // "b" lands at row 2, inside the collapsed group, so neither the count nor the scroll bar's
    // content changes.
    EXPECT_EQ(tailList->GetVisibleRowCount(), 1u);
    EXPECT_EQ(tailList->GetScrollBar()->GetContentSize(), height);
    tail.AddRow(L"c", 0);  // outside the group
    EXPECT_EQ(tailList->GetVisibleRowCount(), 2u);
}

TEST_F(ListTest, APressMakesTheRowCurrentAndTakesTheFocus)
{
    // Tall enough that all seven rows (100 pixels) show unscrolled, so client y maps directly to
    // rows.
    list->SetSize(200, 200);
    // A press on a row makes it current, fires OnRowPressed and takes keyboard focus.
    Mouse(UI::kMouseLeftDown, 100, 1 * kLine + 3);  // apple
    EXPECT_EQ(list->GetCurrentRow(), 1u);
    EXPECT_EQ(pressed, std::vector<unsigned>{1});
    EXPECT_EQ(wm.GetFocus(), list.Get());
    Mouse(UI::kMouseLeftUp, 100, 1 * kLine + 3);

    list->SetRowEnabled(0, false);
    Mouse(UI::kMouseLeftDown, 100, 3);  // a disabled row is pressed, not made current
    Mouse(UI::kMouseLeftUp, 100, 3);
    EXPECT_EQ(list->GetCurrentRow(), 1u);
    EXPECT_EQ(pressed, (std::vector<unsigned>{1, 0}));

    source.RemoveRow(6);
    source.RemoveRow(5);
    source.RemoveRow(4);
    source.RemoveRow(3);
    source.RemoveRow(2);
    // Only Fruit and apple remain; y = 29 lies below them, so the press clears the current row and
    // fires no OnRowPressed.
    Mouse(UI::kMouseLeftDown, 100, 2 * kLine + 1);  // below the last row: none
    EXPECT_EQ(list->GetCurrentRow(), kNoRow);
    EXPECT_EQ(pressed.size(), 2u);
}

TEST_F(ListTest, APressOnAGroupMarkTogglesTheGroupOnly)
{
    list->SetSize(200, 200);
    list->SetCurrentRow(6, false);
    // Berries' top is 2 × 14 = 28, so the press lands at 31.
    const float markY = list->RowTop(2) + 3;  // the mark is 9 high, centred in 14
    // A press on the mark toggles the group without touching the current row or firing
    // OnRowPressed.
    Mouse(UI::kMouseLeftDown, 7 + 2, markY);  // Berries' mark, one indent in
    EXPECT_TRUE(list->IsCollapsed(2));
    EXPECT_EQ(list->GetCurrentRow(), 6u);
    EXPECT_TRUE(pressed.empty());
    Mouse(UI::kMouseLeftUp, 9, markY);
    // A second press on the mark expands the group again.
    Mouse(UI::kMouseLeftDown, 9, markY);
    EXPECT_FALSE(list->IsCollapsed(2));

    Mouse(UI::kMouseLeftDown, 2, markY);  // left of the mark: the row
    EXPECT_EQ(list->GetCurrentRow(), 2u);
}

// A press on leek then one move starts a drag built from the source's entity for row 5.
TEST_F(ListTest, TheFirstMoveWithTheButtonDownDragsTheCurrentRow)
{
    list->SetSize(200, 200);
    Mouse(UI::kMouseLeftDown, 100, 5 * kLine + 3);  // leek
    EXPECT_EQ(list->GetCurrentRow(), 5u);
    Mouse(UI::kMouseMove, 101, 5 * kLine + 3);
    ASSERT_NE(wm.GetDragEntity(), nullptr);
    EXPECT_EQ(source.asked, std::vector<unsigned>{5});
    const int* payload = static_cast<int*>(wm.GetDragEntity()->GetData("test/payload"));
    ASSERT_NE(payload, nullptr);
    // The payload the TestDragEntity carries.
    EXPECT_EQ(*payload, 42);
    EXPECT_EQ(list->GetHoverRow(), kNoRow);  // the drag left the hover

    // The inner entity paints nothing: the wrapper draws the label with a shadow, on a plate.
    ui.render.ClearDrawing();
    UI::DrawContext dc(ui.Context());
    dc.BeginFrame();
    EXPECT_TRUE(wm.GetDragEntity()->Paint(dc));
    // "leek" has four glyphs: 9 plate pieces, then 4 shadow glyphs, then 4 white ones.
    ASSERT_EQ(ui.render.quads.size(), 9u + 8u);  // the plate's nine pieces, "leek" twice
    EXPECT_EQ(test::DrawnSprites(ui, "ui/combo_list").size(), 9u);
    // Quad 9 is the first shadow glyph, quad 13 the first white one, and the shadow sits 2 pixels
    // to its right.
    EXPECT_EQ(ui.render.quads[9].color, 0xAA000000u);
    EXPECT_EQ(ui.render.quads[13].color, 0xFFFFFFFFu);
    EXPECT_EQ(ui.render.quads[9].rect.x, ui.render.quads[13].rect.x + 2);
    // Releasing ends the drag.
    Mouse(UI::kMouseLeftUp, 101, 3);
    EXPECT_EQ(wm.GetDragEntity(), nullptr);

    // A double click clears the pressed flag: no drag.
    Mouse(UI::kMouseLeftDoubleClick, 100, 3);
    // The double click clears the pressed flag, so this move starts no drag.
    Mouse(UI::kMouseMove, 102, 3);
    EXPECT_EQ(wm.GetDragEntity(), nullptr);
}

// The dragged name passes over anything the window shows: a chart's stacked areas under its
// drop highlight, the pulsing bar of a gap between charts, light and dark. It reads on each
// of them, the colours a plain white name read worst on included.
TEST_F(ListTest, TheDraggedNameReadsOnWhateverLiesUnderIt)
{
    // Water is dragged; its name has five glyphs.
    list->SetSize(200, 200);
    Mouse(UI::kMouseLeftDown, 100, 6 * kLine + 3);  // water
    Mouse(UI::kMouseMove, 101, 6 * kLine + 3);
    ASSERT_NE(wm.GetDragEntity(), nullptr);
    struct Case {
        const char* name;
        uint32_t background;  // 0xAABBGGRR
    };
    const Case cases[] = {
        {"olive area under the highlight", 0xFF248F91},
        {"teal area under the highlight", 0xFF8D9322},
        {"a gap's bar at its crest", 0xFFFCA538},
        {"white", 0xFFFFFFFF},
        {"mid grey", 0xFF767676},
        {"black", 0xFF000000},
    };
    const int bar = ui.Atlas().Find("ui/bar");  // opaque white, tinted
    for (const Case& c : cases) {
        ui.render.ClearDrawing();
        UI::DrawContext dc(ui.Context());
        dc.BeginFrame();
        // The background covers 400 × 200 from the origin, around the point where the entity is
        // painted.
        dc.DrawSprite(bar, c.background, 0, {0, 0}, {400, 200});
        // The entity paints at (200, 100) on that background.
        dc.PushOrigin(200, 100);
        ASSERT_TRUE(wm.GetDragEntity()->Paint(dc));
        dc.PopOrigin();
        const test::LeastContrast least = test::LeastGlyphContrast(ui, 1, UI::kWhite);
        // All five glyphs of "water" must be found.
        EXPECT_EQ(least.glyphs, 5) << c.name << ": the name's glyphs";
        // On failure the message gives the background colour in hex and the point with the least
        // contrast.
        EXPECT_GE(least.ratio, UI::kTextContrast)
            << c.name << std::hex << ": on " << least.under << " at " << std::dec << least.at.x
            << "," << least.at.y;
    }
    Mouse(UI::kMouseLeftUp, 101, 3);
}

TEST_F(ListTest, RowsOfTheDefaultSourceAreNeverDragged)
{
    ListDataSourceDefault plain;
    plain.AddRow(L"one", 0);
    auto plainList = List::Create({&ui.Context()}, &plain, 300, 0, 100, 100);
    root->AddChild(plainList);
    // x 320 is inside the second list, which sits at 300; y 3 is its row 0.
    wm.OnMouse(UI::kMouseLeftDown, 320, 3, 0);
    EXPECT_EQ(plainList->GetCurrentRow(), 0u);
    wm.OnMouse(UI::kMouseMove, 330, 20, 0);
    // The default source gives no drag entity, so no drag starts.
    EXPECT_EQ(wm.GetDragEntity(), nullptr);
    wm.OnMouse(UI::kMouseLeftUp, 330, 20, 0);
    // Not owned by the fixture, so it is detached here.
    plainList->RemoveFromParent();
}

TEST_F(ListTest, TheHoverRowFollowsThePointerButNotOntoMarks)
{
    // Client coordinates are sent directly, without the list's offset; y 15 is apple.
    list->OnMouseMove(UI::Container::kClientRegion, 100, kLine + 1);
    EXPECT_EQ(list->GetHoverRow(), 1u);
    // x 2 is on Fruit's mark, which clears the hover.
    list->OnMouseMove(UI::Container::kClientRegion, 2, 3);  // Fruit's mark
    EXPECT_EQ(list->GetHoverRow(), kNoRow);
    list->OnMouseMove(UI::Container::kClientRegion, 100, 3);
    EXPECT_EQ(list->GetHoverRow(), 0u);
    // Any region other than the client one clears the hover.
    list->OnMouseMove(3, 100, 3);  // a border region
    EXPECT_EQ(list->GetHoverRow(), kNoRow);
    list->OnMouseMove(UI::Container::kClientRegion, 100, 3);
    list->OnMouseLeave();
    EXPECT_EQ(list->GetHoverRow(), kNoRow);
}

TEST_F(ListTest, TheWheelScrollsThreeLinesAtMostAPage)
{
    // The content is 7 × 14 + 2 = 100 and the page 50, so the scroll position can be at most 50.
    list->SetSize(200, 50);  // content 100: at most 50 down
    const struct Case {
        int delta;
        float expected;
    } cases[] = {{-1, 42}, {-1, 50}, {1, 8}, {-5, 50}, {5, 0}};
    for (const Case& c : cases) {
        list->OnMouseWheel(UI::Container::kClientRegion, 5, 5, c.delta);
        EXPECT_EQ(list->GetScrollPosition(), c.expected) << c.delta;
    }
}

TEST_F(ListTest, TheScrollBarSitsAtTheRightEdgeOverTheWholeHeight)
{
    list->SetSize(300, 150);
    const UI::ScrollBarVertical& bar = *list->GetScrollBar();
    const UI::Vec2 at = static_cast<const UI::Container&>(bar).GetPosition();
    // The bar's right edge plus its right border lands on the list's right edge.
    EXPECT_EQ(at.x + bar.GetSize().x + bar.GetBorderRight(), 300);
    EXPECT_EQ(at.y - bar.GetBorderTop(), 0);
    // The bar runs over the whole 150 height, and its page is that height.
    EXPECT_EQ(bar.GetLength(), 150);
    EXPECT_EQ(bar.GetPageSize(), 150);
}

TEST_F(ListTest, ColumnOffsetsAndTextWidths)
{
    list->SetColumnWidth(2, 50);
    list->SetColumnWidth(0, 4);
    source.SetCellText(1, 2, L"wider cell");
    EXPECT_EQ(list->GetMaxTextWidth(), 7 * 10);  // the last cells: "wider cell" is widest
    // A list with no source: zero width, just the margin, and SetCurrentRow is ignored.
    auto noRows = List::Create({&ui.Context()}, nullptr, 0, 0, 50, 50);
    EXPECT_EQ(noRows->GetMaxTextWidth(), 0);
    EXPECT_EQ(noRows->GetContentHeight(), 2);
    noRows->SetCurrentRow(0, true);
    EXPECT_EQ(noRows->GetCurrentRow(), kNoRow);
}

TEST_F(ListTest, AnAdapterIsItsOwnSourceAndDetachesFirst)
{
    using Adapter = UI::ListAdapter<ListDataSourceDefault, List>;
    auto adapter = Adapter::Create({&ui.Context()}, 0, 0, 120, 80);
    // The adapter is both the list and its own source.
    EXPECT_EQ(adapter->GetDataSource(), static_cast<UI::IListDataSource*>(adapter.Get()));
    adapter->AddRow(L"Games", 0);
    adapter->AddRow(L"Chess", 7);
    adapter->SetGroupSize(0, 1);
    adapter->SetGroupStyle(List::kFlatStyle);
    EXPECT_EQ(adapter->GetVisibleRowCount(), 2u);
    // Two rows but three lines of content under the flat style.
    EXPECT_EQ(adapter->GetContentHeight(), 3 * kLine + 2);  // a tall head
    Handle<List> asList = adapter;
    root->AddChild(asList);
    // Both handles are dropped so the root holds the last reference to the adapter.
    asList.Reset();
    adapter.Reset();
    root->GetLastChild()->RemoveFromParent();  // destroys the list part, then the source part
}

}  // namespace
