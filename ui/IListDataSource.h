#pragma once
// The rows a list view shows without owning them. Rows form a flat sequence in which a row can
// head a group: the rows that follow it, as many as its group size says, belong to it, and
// groups nest. The source tells its one listener (the list) of changes after making them, so
// that the listener can ask it about the new state.
#include <memory>
#include <string>

namespace UI {

class DragDropEntity;

class IListDataSourceListener {
public:
    // A row's group size changed to value.
    virtual void OnRowChanged(unsigned row, int value) = 0;
    // Rows start .. start + count - 1 are gone; later rows moved up by count.
    virtual void OnRowsRemoved(unsigned start, unsigned count) = 0;
    // count rows were inserted before the former row start.
    virtual void OnRowsInserted(unsigned start, unsigned count) = 0;

protected:
    ~IListDataSourceListener() = default;
};

class IListDataSource {
public:
    // Attaches the one listener, or detaches it with null.
    virtual void SetListener(IListDataSourceListener* listener) = 0;
    virtual unsigned GetRowCount() = 0;
    // Rows may have different numbers of cells.
    virtual unsigned GetColumnCount(unsigned row) = 0;
    // Rows after this one that belong to its group; 0 for a row that heads none.
    virtual int GetGroupSize(unsigned row) = 0;
    virtual std::wstring GetCellText(unsigned row, unsigned column) = 0;
    // A sprite index of the atlas; -1 for none.
    virtual int GetRowIconSprite(unsigned row) = 0;
    virtual int GetRowIconFrame(unsigned row) = 0;
    // Whether the group this row heads starts collapsed; asked when a row is first shown.
    virtual bool IsGroupCollapsed(unsigned /*row*/) { return false; }
    // False draws the row in the disabled colours; whether it can become current is the
    // list's own business.
    virtual bool IsRowActive(unsigned row) = 0;
    // What a drag of the row out of the list carries; null: the row cannot be dragged.
    virtual std::unique_ptr<DragDropEntity> CreateDragEntity(unsigned row) = 0;
    virtual ~IListDataSource() = default;
};

}  // namespace UI
