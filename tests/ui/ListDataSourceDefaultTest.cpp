/*
 * Tests of the default list data source, read through a listener that logs each notice as text.
 * Each test builds a fresh source. A listener attached with SetListener hears only the changes
 * made after it is attached, and the log is compared line by line. The tests cover adding,
 * removing and clearing rows, the setters for group size, icon, data and cell text, group heads
 * being inactive, rows growing their cells on demand, and sorting whole rows.
 */
#include "ui/ListDataSourceDefault.h"

#include "ui/DragDropEntity.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using UI::ListDataSourceDefault;

// Every notice as one line: "changed 2 3", "removed 0 1", "inserted 1 1".
class ListenerLog : public UI::IListDataSourceListener {
public:
    void OnRowChanged(unsigned row, int value) override { Add("changed", row, value); }
    // Counts are cast to int so that all three notices share Add's signature and one text format.
    void OnRowsRemoved(unsigned start, unsigned count) override
    {
        Add("removed", start, int(count));
    }
    void OnRowsInserted(unsigned start, unsigned count) override
    {
        Add("inserted", start, int(count));
    }
    std::vector<std::string> lines;

private:
    void Add(const char* what, unsigned a, int b)
    {
        lines.push_back(std::string(what) + " " + std::to_string(a) + " " + std::to_string(b));
    }
};

using Lines = std::vector<std::string>;

TEST(ListDataSourceDefaultTest, RowsAddedAndRemovedAreReportedAfterTheChange)
{
    ListDataSourceDefault source;
    ListenerLog log;
    // The listener is attached before any row exists, so each AddRow is heard as a one-row insert
    // at the index it returns: 0, 1, then 2.
    source.SetListener(&log);
    EXPECT_EQ(source.AddRow(L"first", 7), 0u);
    EXPECT_EQ(source.AddRow(L"second", 8), 1u);
    EXPECT_EQ(source.AddRow(L"third", 9), 2u);
    EXPECT_EQ(log.lines, (Lines{"inserted 0 1", "inserted 1 1", "inserted 2 1"}));
    EXPECT_EQ(source.GetRowCount(), 3u);

    // Removing row 1 shifts "third" down to index 1, and its data 9 moves with it.
    source.RemoveRow(1);
    EXPECT_EQ(source.GetRowCount(), 2u);
    EXPECT_EQ(source.GetCellText(1, 0), L"third");
    EXPECT_EQ(source.GetRowData(1), 9);
    // The first Clear reports "removed 0 2" for the two rows left; the second Clear runs on an
    // empty source and still sends "removed 0 0".
    source.Clear();
    source.Clear();  // an empty source still reports
    EXPECT_EQ(log.lines, (Lines{"inserted 0 1", "inserted 1 1", "inserted 2 1", "removed 1 1",
                                "removed 0 2", "removed 0 0"}));
    EXPECT_EQ(source.GetRowCount(), 0u);
}

TEST(ListDataSourceDefaultTest, OnlyTheGroupSizeOfTheSettersIsReported)
{
    ListDataSourceDefault source;
    ListenerLog log;
    source.AddRow(L"head", 0);  // before the listener: not heard
    source.AddRow(L"item", 0);
    source.SetListener(&log);

    // Of these four setters, only SetGroupSize sends a notice, with the new size as its value:
    // "changed 0 3".
    source.SetGroupSize(0, 3);
    source.SetRowIcon(1, 5, 2);
    source.SetRowData(1, -42);
    source.SetCellText(1, 0, L"renamed");
    EXPECT_EQ(log.lines, (Lines{"changed 0 3"}));
    EXPECT_EQ(source.GetGroupSize(0), 3);
    EXPECT_EQ(source.GetRowIconSprite(1), 5);
    EXPECT_EQ(source.GetRowIconFrame(1), 2);
    // Row 0 never got an icon, so it reads back sprite -1 and frame 0.
    EXPECT_EQ(source.GetRowIconSprite(0), -1);
    EXPECT_EQ(source.GetRowIconFrame(0), 0);
    EXPECT_EQ(source.GetRowData(1), -42);
    EXPECT_EQ(source.GetCellText(1, 0), L"renamed");

    // Once detached, neither the group-size change nor the removal reaches the log, so its one
    // line stays.
    source.SetListener(nullptr);
    source.SetGroupSize(0, 0);
    source.RemoveRow(0);
    EXPECT_EQ(log.lines.size(), 1u);
}

TEST(ListDataSourceDefaultTest, GroupHeadsAreInactiveAndNoRowCanBeDragged)
{
    ListDataSourceDefault source;
    source.AddRow(L"head", 0);
    source.AddRow(L"item", 0);
    // Row 0 now heads a group of one, which makes it inactive, while its member row 1 stays
    // active. The default source reports no collapsed group and creates no drag entity for any
    // row.
    source.SetGroupSize(0, 1);
    EXPECT_FALSE(source.IsRowActive(0));
    EXPECT_TRUE(source.IsRowActive(1));
    EXPECT_FALSE(source.IsGroupCollapsed(0));
    EXPECT_EQ(source.CreateDragEntity(0), nullptr);
    EXPECT_EQ(source.CreateDragEntity(1), nullptr);
}

TEST(ListDataSourceDefaultTest, SettingACellBeyondTheRowGrowsItWithEmptyCells)
{
    ListDataSourceDefault source;
    source.AddRow(L"name", 0);
    EXPECT_EQ(source.GetColumnCount(0), 1u);
    // Writing column 3 of a one-column row pads columns 1 and 2 with empty strings, so the count
    // goes from 1 to 4.
    source.SetCellText(0, 3, L"fourth");
    EXPECT_EQ(source.GetColumnCount(0), 4u);
    EXPECT_EQ(source.GetCellText(0, 0), L"name");
    EXPECT_EQ(source.GetCellText(0, 1), L"");
    EXPECT_EQ(source.GetCellText(0, 2), L"");
    EXPECT_EQ(source.GetCellText(0, 3), L"fourth");
}

TEST(ListDataSourceDefaultTest, SortOrdersWholeRowsByTheirCells)
{
    ListDataSourceDefault source;
    source.AddRow(L"b", 1);
    source.AddRow(L"a", 2);
    source.SetCellText(1, 1, L"z");
    source.SetRowIcon(1, 4, 1);
    source.SetGroupSize(1, 1);
    source.AddRow(L"a", 3);
    source.AddRow(L"B", 4);  // upper case sorts by code unit: before every lower case letter
    ListenerLog log;
    source.SetListener(&log);
    // Sorting sends no notice, so the listener's log stays empty.
    source.Sort();
    EXPECT_TRUE(log.lines.empty());

    // Traced order: "B" sorts first by code unit. The two "a" rows compare by all their cells, so
    // the one-cell row with data 3 comes before the two-cell row with data 2, even though it was
    // added later. Data, icon and group size stay with their rows.
    const struct Case {
        const wchar_t* first;
        unsigned columns;
        int64_t data;
        int icon;
        int groupSize;
    } expected[] = {
        {L"B", 1, 4, -1, 0},
        {L"a", 1, 3, -1, 0},  // a prefix of the next row's cells
        {L"a", 2, 2, 4, 1},
        {L"b", 1, 1, -1, 0},
    };
    ASSERT_EQ(source.GetRowCount(), 4u);
    for (unsigned row = 0; row < 4; ++row) {
        const Case& c = expected[row];
        EXPECT_EQ(source.GetCellText(row, 0), c.first) << "row " << row;
        EXPECT_EQ(source.GetColumnCount(row), c.columns) << "row " << row;
        EXPECT_EQ(source.GetRowData(row), c.data) << "row " << row;
        EXPECT_EQ(source.GetRowIconSprite(row), c.icon) << "row " << row;
        EXPECT_EQ(source.GetGroupSize(row), c.groupSize) << "row " << row;
    }
}

}  // namespace
