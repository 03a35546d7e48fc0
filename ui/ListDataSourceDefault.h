#pragma once
// The ready-made list source: rows of texts kept in memory, each with an optional icon, a group
// size and a value stored for the owner. Group heads are drawn inactive; rows cannot be dragged.
#include "ui/IListDataSource.h"

#include <cstdint>
#include <string>
#include <vector>

namespace UI {

class ListDataSourceDefault : public IListDataSource {
public:
    void SetListener(IListDataSourceListener* listener) override { listener_ = listener; }
    unsigned GetRowCount() override { return unsigned(rows_.size()); }
    unsigned GetColumnCount(unsigned row) override { return unsigned(rows_[row].cells.size()); }
    int GetGroupSize(unsigned row) override { return rows_[row].groupSize; }
    std::wstring GetCellText(unsigned row, unsigned column) override
    {
        return rows_[row].cells[column];
    }
    int GetRowIconSprite(unsigned row) override { return rows_[row].iconSprite; }
    int GetRowIconFrame(unsigned row) override { return rows_[row].iconFrame; }
    bool IsRowActive(unsigned row) override { return rows_[row].groupSize == 0; }
    std::unique_ptr<DragDropEntity> CreateDragEntity(unsigned row) override;

    // Appends a row of one cell without icon or group; returns its index.
    unsigned AddRow(const std::wstring& text, int64_t data);
    // Reports the removal of all rows, also of none.
    void Clear();
    void RemoveRow(unsigned row);
    void SetGroupSize(unsigned row, int count);
    // The setters below report nothing.
    void SetRowIcon(unsigned row, int sprite, int frame);
    void SetRowData(unsigned row, int64_t data) { rows_[row].data = data; }
    int64_t GetRowData(unsigned row) const { return rows_[row].data; }
    // Grows the row's cells with empty texts up to column first.
    void SetCellText(unsigned row, unsigned column, const std::wstring& text);
    // Orders whole rows by their cell texts, ascending (not stable). Group sizes move with
    // their rows, so the owner sets them again afterwards.
    void Sort();

private:
    struct Row {
        std::vector<std::wstring> cells;
        int iconSprite = -1;
        int32_t iconFrame = 0;
        int32_t groupSize = 0;
        int64_t data = 0;
    };

    std::vector<Row> rows_;
    IListDataSourceListener* listener_ = nullptr;
};

}  // namespace UI
