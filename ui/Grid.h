#pragma once
// Lays out cell containers in columns and rows separated by dividers that the user drags.
// Every track (column or row) has a minimum and a maximum extent taken from its cells, may be
// fixed, and follows the grid's size. Each divider has a target, which the layout rules set,
// and a displayed position that glides towards it every tick, so that rows open and close
// smoothly. The cells are not the grid's children: the owner adds them to the grid's parent
// and the grid places them there, offset by its own position. It paints only the dividers.
#include "ui/Container.h"

#include <cfloat>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace UI {

class TickSubscription;

class Grid : public Container {
public:
    // Axis arguments.
    static constexpr int kColumns = 0;  // vertical dividers, along x
    static constexpr int kRows = 1;     // horizontal dividers, along y
    // No divider (hit tests, active dividers, callback arguments).
    static constexpr size_t kNone = size_t(-1);

    // pos is the divider's centre along its axis from the client origin. For n tracks there
    // are n + 1 dividers: 0 the leading edge, n the trailing edge.
    struct Divider {
        float pos = 0;
        float half = 0;
    };

    // One cell of SetCells and InsertRow. With a container its preferred outer size is the
    // minimum; size is the starting extent and the weight.
    struct CellDesc {
        Handle<Container> container;
        float minWidth = 0;
        float minHeight = 0;
        float maxWidth = FLT_MAX;
        float maxHeight = FLT_MAX;
        float width = 0;
        float height = 0;
        bool stretchX = true;
        bool stretchY = true;
    };

    // A track's extent and limits, as Distribute takes them.
    struct Track {
        float extent = 0;
        float minimum = 0;
        float maximum = FLT_MAX;
        bool fixed = false;
    };

    static Handle<Grid> Create(const AllocationInfo& alloc);
    explicit Grid(const AllocationInfo& alloc);

    // Replaces the layout; cells holds columns x rows descriptions, row by row. With the same
    // counts and immediate false the dividers glide from the old layout.
    void SetCells(const CellDesc* cells, int columns, int rows, bool immediate);
    // Inserts a row of column-count cells before row index (the row count appends); the new
    // row opens from the divider at index.
    void InsertRow(const CellDesc* cells, int index);
    // With destroyCells the row's containers are removed from their parent.
    void RemoveRow(int row, bool destroyCells);
    Container* GetCell(int column, int row) const;
    int GetRowCount() const { return int(targets_[kRows].size()) - 1; }
    int GetColumnCount() const { return int(targets_[kColumns].size()) - 1; }
    // The divider's thickness; the tracks on both sides make room within their limits.
    void SetSplitterWidth(int axis, size_t index, float width);
    // The thickness is not recomputed.
    void SetSplitterSprite(int axis, int sprite) { sprites_[axis] = sprite; }
    void SetSplitterColor(int axis, uint32_t color) { colors_[axis] = color; }
    // Column count x row count descriptions, row by row, sized from the displayed dividers.
    void GetCells(CellDesc* out) const;
    // A target divider's rectangle across the whole client area.
    Rect GetSplitterRect(int axis, size_t index) const;
    const std::vector<Divider>& GetDividers(int axis) const { return targets_[axis]; }
    const std::vector<Divider>& GetDisplayedDividers(int axis) const { return displayed_[axis]; }
    // The rows [first, end) whose cells, as displayed, lie partly within [top, bottom) (client
    // coordinates): found by halving, so a column of thousands of rows is searched quickly.
    std::pair<int, int> GetRowsWithin(float top, float bottom) const;
    size_t GetActiveDivider(int axis) const { return active_[axis]; }

    // On (the default): a resize puts the displayed dividers at their targets at once; off:
    // they glide there.
    void SetSnap(bool snap) { snap_ = snap; }
    bool GetSnap() const { return snap_; }

    // Moves a target divider within the limits of the tracks on both sides. Proportional:
    // the tracks on each side share the change by their extents (how the trailing edge follows
    // the grid's size); otherwise only the neighbours whose limits are hit are pushed.
    void MoveDivider(int axis, size_t index, bool proportional, float target);
    // New extents adding up to total as far as the limits allow: flexible tracks absorb the
    // change in proportion to their extents, fixed ones only what the flexible cannot.
    static void Distribute(float total, Track* tracks, size_t count);

    int GetCursor(float x, float y) override;
    bool OnMouseDown(int region, int button, int clicks, float x, float y) override;
    void OnMouseUp(int region, int button, bool cancelled, float x, float y) override;
    bool OnMouseMove(int region, float x, float y) override;
    bool OnDragOver(int region, DragDropEntity& entity, float x, float y) override;
    void OnDrop(DragDropEntity& entity, float x, float y) override;
    void OnDragLeave() override;
    void OnMoved(float x, float y) override;
    void OnResized(float width, float height) override;
    void OnPaint(DrawContext& dc) override;
    void OnTick(float seconds) override;

    // Called while a dragged entity is over a divider (row divider, column divider; kNone on
    // an axis without a hit); true accepts the drag and highlights them.
    std::function<bool(DragDropEntity&, size_t, size_t)> DragOverCallback;
    // Called when an entity is dropped on a divider.
    std::function<void(DragDropEntity&, size_t, size_t)> DropCallback;
    // Called with the highlighted dividers when the drag leaves the grid.
    std::function<void(size_t, size_t)> DragLeaveCallback;

protected:
    ~Grid() override;

private:
    struct Cell {
        WeakHandle container;
        float minWidth = 0;
        float minHeight = 0;
        float maxWidth = FLT_MAX;
        float maxHeight = FLT_MAX;
        bool fixedX = false;
        bool fixedY = false;
    };
    struct Range {
        float lo = 0;
        float hi = 0;
    };

    Cell MakeCell(const CellDesc& desc);
    // The limits of track i without the dividers' halves.
    Track TrackLimits(int axis, size_t i) const;
    // Extents and limits including the halves of the dividers on both sides.
    std::vector<Track> Tracks(int axis) const;
    Range DividerRange(int axis, size_t index, const std::vector<Track>& tracks,
                       float leadingHalf) const;
    bool IsDraggable(int axis, size_t index) const;
    size_t HitDivider(int axis, float v) const;
    // The cell's content span [lo, hi) along the axis, from the displayed dividers.
    Range Span(int axis, size_t track) const;
    float ClientExtent(int axis) const { return axis == kRows ? GetSize().y : GetSize().x; }
    float TrailingEdge(int axis) const { return targets_[axis].back().pos; }
    void FollowSize(int axis)
    {
        MoveDivider(axis, targets_[axis].size() - 1, true, ClientExtent(axis));
    }
    void HookCells();
    void UnhookCells();
    void OnCellPreferredSize();
    void UpdatePreferredSize();
    void Snap();
    void PlaceCells();
    int DividerFrame(int axis, size_t index) const;
    // Across the divider, as drawn.
    float DrawnThickness(int axis, size_t index) const;
    void PaintDivider(DrawContext& dc, int axis, size_t index);

    std::vector<Cell> cells_;  // row by row
    std::vector<Divider> targets_[2];
    std::vector<Divider> displayed_[2];
    int sprites_[2];
    uint32_t colors_[2] = {0xFFFFFFFF, 0xFFFFFFFF};
    float thickness_ = 0;
    float grabTolerance_ = 8;
    Vec2 grabOffset_;
    size_t active_[2] = {kNone, kNone};
    std::unique_ptr<TickSubscription> tick_;
    bool snap_ = true;
    // The displayed dividers are at their targets and the cells placed by them; anything that
    // moves a divider clears it.
    bool settled_ = false;
};

}  // namespace UI
