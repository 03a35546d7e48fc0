/*
 * Implements the edits of the in-memory source. Adding, removing and clearing rows and setting a
 * group size change rows_ and then tell the listener, if one is set, so it reads the new rows;
 * icon, cell text and sort changes tell it nothing.
 */
#include "ui/ListDataSourceDefault.h"

#include "ui/DragDropEntity.h"

#include <algorithm>

namespace UI {

std::unique_ptr<DragDropEntity> ListDataSourceDefault::CreateDragEntity(unsigned)
{
    return nullptr;
}

unsigned ListDataSourceDefault::AddRow(const std::wstring& text, int64_t data)
{
    Row row;
    row.cells.push_back(text);
    row.data = data;
    rows_.push_back(std::move(row));
    const unsigned index = unsigned(rows_.size() - 1);
    if (listener_) listener_->OnRowsInserted(index, 1);
    return index;
}

void ListDataSourceDefault::Clear()
{
    // The count is taken before clearing, because afterwards GetRowCount returns zero and the
    // listener would hear of no removed rows.
    const unsigned count = GetRowCount();
    rows_.clear();
    if (listener_) listener_->OnRowsRemoved(0, count);
}

void ListDataSourceDefault::RemoveRow(unsigned row)
{
    rows_.erase(rows_.begin() + row);
    if (listener_) listener_->OnRowsRemoved(row, 1);
}

void ListDataSourceDefault::SetGroupSize(unsigned row, int count)
{
    rows_[row].groupSize = count;
    if (listener_) listener_->OnRowChanged(row, count);
}

void ListDataSourceDefault::SetRowIcon(unsigned row, int sprite, int frame)
{
    rows_[row].iconSprite = sprite;
    rows_[row].iconFrame = frame;
}

void ListDataSourceDefault::SetCellText(unsigned row, unsigned column, const std::wstring& text)
{
    std::vector<std::wstring>& cells = rows_[row].cells;
    if (cells.size() <= column) cells.resize(size_t(column) + 1);
    cells[column] = text;
}

void ListDataSourceDefault::Sort()
{
    // Comparing vectors of texts is lexicographic, cell by cell, and a shorter row that is a
    // prefix sorts first; for example {"a"} comes before {"a","b"}, which comes before {"b"}.
    std::sort(rows_.begin(), rows_.end(),
              [](const Row& a, const Row& b) { return a.cells < b.cells; });
}

}  // namespace UI
