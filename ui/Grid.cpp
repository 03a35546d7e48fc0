/*
 * Lays containers out in a table whose column and row boundaries are Divider lists, one list per
 * axis, where N tracks lie between N + 1 dividers; cells_ holds the cells row by row. Edits and
 * drags change targets_, the layout wanted. displayed_ is what is drawn and used for placement,
 * and OnTick glides it toward targets_ until settled_. MoveDivider keeps each track within the
 * limits taken from its cells, either by pushing neighbours or by rescaling through Distribute.
 * Cells report preferred-size changes through hooked callbacks, which can widen tracks and update
 * the grid's own preferred size.
 */
#include "ui/Grid.h"

#include "ui/DrawContext.h"
#include "ui/ISystemLayer.h"
#include "ui/KeyCodes.h"
#include "ui/SpriteAtlas.h"
#include "ui/WindowManager.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <utility>

namespace UI {
namespace {

constexpr int kCursorBoth = 8;
constexpr int kCursorVertical = 10;
constexpr int kCursorHorizontal = 12;
// Used as exp(−10 · seconds) per tick: with 0.1 s between frames, the remaining distance shrinks
// to about 37 %.
constexpr float kGlideRate = 10;  // per second, exponential

// Rounds to the nearest whole pixel, with halves going up: 2.5 → 3, −2.5 → −2.
float Pix(float v)
{
    return std::floor(v + 0.5f);
}

Vec2 PreferredOuterSize(const Container& c)
{
    const Vec2 size = c.GetPreferredSize();
    return {size.x + c.GetBorderLeft() + c.GetBorderRight(),
            size.y + c.GetBorderTop() + c.GetBorderBottom()};
}

// The sort key of a track: how far it can grow (or shrink) relative to its extent. Computed
// once so that the order is a strict weak ordering also for tracks of extent 0.
double LimitRatio(const Grid::Track& t, bool growing)
{
    const double limit = growing ? t.maximum : t.minimum;
    // A track of extent 100 with maximum 150 gets 1.5 when growing; a smaller ratio means the
    // track hits its limit sooner.
    if (t.extent != 0) return limit / t.extent;
    // An empty track that can still grow gets infinity and sorts last when growing; one with no
    // room gets 0.
    return limit > 0 ? std::numeric_limits<double>::infinity() : 0;
}

}  // namespace

Handle<Grid> Grid::Create(const AllocationInfo& alloc)
{
    return MakeHandle<Grid>(alloc);
}

Grid::Grid(const AllocationInfo& alloc) : Container(alloc)
{
    SpriteAtlas& atlas = GetSpriteAtlas();
    // Row dividers use the horizontal splitter sprite and column dividers the vertical one;
    // thickness_ is the larger of their cross sizes and also the border on each side.
    sprites_[kRows] = atlas.Find("ui/hsplit");
    sprites_[kColumns] = atlas.Find("ui/vsplit");
    thickness_ = std::max(atlas.GetFrame(sprites_[kColumns], 0).width,
                          atlas.GetFrame(sprites_[kRows], 0).height);
    SetBorders(thickness_, thickness_, thickness_, thickness_);
    // Each axis starts with only its leading edge, so the grid has zero tracks.
    targets_[kColumns].push_back({});
    targets_[kRows].push_back({});
    tick_ = GetWindowManager()->SubscribeTick(this);
}

Grid::~Grid()
{
    // The hooked callbacks capture this grid, so they are cleared before it goes away.
    UnhookCells();
}

// Resizes count tracks so their extents add up to total, keeping each within its limits. Flexible
// tracks take the change in proportion to their extents, and fixed tracks change only when the
// flexible ones cannot absorb it. Example: tracks 100 and 300 grown to 800 become 200 and 600. If
// the first has maximum 150, it sorts first and takes 150, and the second gets (800 − 150) · 300 /
// 300 = 650.
void Grid::Distribute(float total, Track* tracks, size_t count)
{
    float sum = 0;
    float fixedSum = 0;
    float flexMin = 0;
    float flexMax = 0;
    size_t flexCount = 0;
    for (size_t i = 0; i < count; ++i) {
        const Track& t = tracks[i];
        sum += t.extent;
        if (t.fixed) {
            fixedSum += t.extent;
        } else {
            flexMin += t.minimum;
            flexMax += t.maximum;
            ++flexCount;
        }
    }
    // Whether the tracks grow or shrink decides which limit drives the sort.
    const bool growing = sum < total;

    // Flexible tracks first; within each group those that reach a limit first come first.
    std::vector<double> keys(count);
    for (size_t i = 0; i < count; ++i) keys[i] = LimitRatio(tracks[i], growing);
    std::vector<size_t> order(count);
    std::iota(order.begin(), order.end(), size_t(0));
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        if (tracks[a].fixed != tracks[b].fixed) return !tracks[a].fixed;
        return growing ? keys[a] < keys[b] : keys[a] > keys[b];
    });

    // consumed counts old extents already processed and allocated counts new extents given.
    // Starting both at fixedSum treats the fixed tracks as keeping their size during the flexible
    // pass.
    float consumed = fixedSum;
    float allocated = fixedSum;
    bool fixedPhase = false;
    for (size_t k = 0; k < count; ++k) {
        Track& t = tracks[order[k]];
        if (t.fixed && !fixedPhase) {
            // If the flexible limits can hold the total, the flexible pass has already produced it
            // and the fixed tracks stay as they are.
            if (flexMin + fixedSum <= total && total <= flexMax + fixedSum) return;
            fixedPhase = true;
            // From here the flexible tracks count as pinned at their limits, and only the fixed
            // tracks' old extents (fixedSum at first) are left to share the rest.
            consumed = sum - fixedSum;
            allocated = growing ? flexMax : flexMin;
        }
        // Tracks of extent 0 have no proportion: the rest is split evenly among them.
        const float rest = sum - consumed;
        // The number of tracks left in the current group, this one included.
        const size_t remaining = (fixedPhase ? count : flexCount) - k;
        // Each track gets the part of the space still to hand out that matches its share of the
        // old extents still to process, so clamping of earlier tracks is absorbed by later ones.
        const float share = rest > 0 ? (total - allocated) * t.extent / rest
                                     : (total - allocated) / float(remaining);
        consumed += t.extent;
        t.extent = std::min(std::max(share, t.minimum), t.maximum);
        allocated += t.extent;
    }
}

Grid::Track Grid::TrackLimits(int axis, size_t i) const
{
    Track limits;
    const size_t columns = targets_[kColumns].size() - 1;
    const size_t rows = targets_[kRows].size() - 1;
    // A track's limits combine all its cells: the largest minimum, the smallest maximum, and fixed
    // if any of its cells does not stretch. Cells are row-major: column i of row j is cells_[j ·
    // columns + i].
    const size_t across = axis == kColumns ? rows : columns;
    for (size_t j = 0; j < across; ++j) {
        const Cell& c = axis == kColumns ? cells_[j * columns + i] : cells_[i * columns + j];
        const bool columnAxis = axis == kColumns;
        limits.minimum = std::max(limits.minimum, columnAxis ? c.minWidth : c.minHeight);
        limits.maximum = std::min(limits.maximum, columnAxis ? c.maxWidth : c.maxHeight);
        limits.fixed = limits.fixed || (columnAxis ? c.fixedX : c.fixedY);
    }
    return limits;
}

std::vector<Grid::Track> Grid::Tracks(int axis) const
{
    const std::vector<Divider>& d = targets_[axis];
    std::vector<Track> tracks(d.size() - 1);
    for (size_t k = 0; k < tracks.size(); ++k) {
        // Extents run between divider centres, so the limits grow by the two half-thicknesses: a
        // cell minimum of 50 between dividers of half 3 gives 56.
        const float halves = d[k].half + d[k + 1].half;
        tracks[k] = TrackLimits(axis, k);
        tracks[k].extent = d[k + 1].pos - d[k].pos;
        tracks[k].minimum += halves;
        tracks[k].maximum += halves;
    }
    return tracks;
}

Grid::Range Grid::DividerRange(int axis, size_t index, const std::vector<Track>& tracks,
                               float leadingHalf) const
{
    // The tracks before the divider bound it from the leading side, and the tracks from index on
    // bound it from TrailingEdge.
    Range r{leadingHalf, leadingHalf};
    for (size_t k = 0; k < index; ++k) {
        r.lo += tracks[k].minimum;
        r.hi += tracks[k].maximum;
    }
    // The trailing edge has no tracks after it, so only those before it bound it.
    if (index == tracks.size()) return r;
    float minAfter = 0;
    float maxAfter = 0;
    for (size_t k = index; k < tracks.size(); ++k) {
        minAfter += tracks[k].minimum;
        maxAfter += tracks[k].maximum;
    }
    r.hi = std::min(r.hi, TrailingEdge(axis) - minAfter);
    r.lo = std::max(r.lo, TrailingEdge(axis) - maxAfter);
    return r;
}

void Grid::MoveDivider(int axis, size_t index, bool proportional, float target)
{
    // Any change to targets_ wakes the per-frame glide.
    settled_ = false;
    std::vector<Divider>& d = targets_[axis];
    const size_t last = d.size() - 1;
    std::vector<Track> tracks = Tracks(axis);
    const Range range = DividerRange(axis, index, tracks, 0);
    target = std::max(std::min(target, range.hi), range.lo);  // the lower limit wins

    // In push mode the divider goes exactly to target, and each neighbour moves only as far as
    // needed to keep its track within its limits. The loops work outward, so each step measures
    // against a divider that has already moved.
    if (!proportional) {
        d[index].pos = target;
        for (size_t k = index; k-- > 0;) {
            if (d[k + 1].pos - d[k].pos < tracks[k].minimum)
                d[k].pos = d[k + 1].pos - tracks[k].minimum;
            if (d[k + 1].pos - d[k].pos > tracks[k].maximum)
                d[k].pos = d[k + 1].pos - tracks[k].maximum;
        }
        for (size_t k = index + 1; k <= last; ++k) {
            if (d[k].pos - d[k - 1].pos < tracks[k - 1].minimum)
                d[k].pos = d[k - 1].pos + tracks[k - 1].minimum;
            if (d[k].pos - d[k - 1].pos > tracks[k - 1].maximum)
                d[k].pos = d[k - 1].pos + tracks[k - 1].maximum;
        }
        return;
    }

    // In proportional mode, the tracks before the divider are rescaled to fill target and those
    // after to fill the rest up to the trailing edge; when index is the trailing edge, the second
    // call has no tracks.
    Distribute(target, tracks.data(), index);
    Distribute(d[last].pos - target, tracks.data() + index, last - index);
    // Positions are rebuilt from the new extents in one ascending pass, so each uses its already
    // updated predecessor. The leading edge keeps its place, and the trailing edge moves only when
    // it is the divider being set.
    for (size_t i = 0; i <= last; ++i) {
        if (i == index)
            d[i].pos = target;
        else if (i != 0 && i != last)
            d[i].pos = d[i - 1].pos + tracks[i - 1].extent;
    }
}

bool Grid::IsDraggable(int axis, size_t index) const
{
    const std::vector<Divider>& d = targets_[axis];
    // The trailing edge follows the grid's size and is never dragged.
    if (index + 1 >= d.size()) return false;  // the trailing edge
    const Range r = DividerRange(axis, index, Tracks(axis), d[0].half);
    // For index 0 the range starts at a single point and only narrows, so the leading edge is
    // never draggable; other dividers need at least one pixel of play.
    return r.hi - r.lo >= 1;
}

Grid::Cell Grid::MakeCell(const CellDesc& desc)
{
    Cell cell;
    // A cell with a container takes its minimums from the container's preferred size plus borders;
    // the desc's minimums apply only to empty cells.
    cell.container = WeakHandle(desc.container.Get());
    if (desc.container) {
        const Vec2 outer = PreferredOuterSize(*desc.container);
        cell.minWidth = outer.x;
        cell.minHeight = outer.y;
    } else {
        cell.minWidth = desc.minWidth;
        cell.minHeight = desc.minHeight;
    }
    cell.maxWidth = desc.maxWidth;
    cell.maxHeight = desc.maxHeight;
    cell.fixedX = !desc.stretchX;
    cell.fixedY = !desc.stretchY;
    return cell;
}

void Grid::HookCells()
{
    // Every cell, old or new, is hooked, so any container's preferred-size change reaches
    // OnCellPreferredSize.
    for (Cell& cell : cells_)
        if (Container* c = cell.container.Get())
            c->PreferredSizeCallback = [this](float, float) { OnCellPreferredSize(); };
}

void Grid::UnhookCells()
{
    for (Cell& cell : cells_)
        if (Container* c = cell.container.Get()) c->PreferredSizeCallback = nullptr;
}

void Grid::SetCells(const CellDesc* cells, int columns, int rows, bool immediate)
{
    settled_ = false;
    targets_[kColumns].resize(size_t(columns) + 1);
    targets_[kRows].resize(size_t(rows) + 1);
    // The old cells are unhooked before cells_ is overwritten, while their containers can still be
    // reached.
    UnhookCells();
    cells_.assign(size_t(columns) * size_t(rows), Cell());

    std::vector<float> widths(size_t(columns), 0.0f);
    std::vector<float> heights(size_t(rows), 0.0f);
    // The desc array is read row by row: entry i is column i % columns of row i / columns.
    for (size_t i = 0; i < cells_.size(); ++i) {
        cells_[i] = MakeCell(cells[i]);
        widths[i % size_t(columns)] += cells[i].width;
        heights[i / size_t(columns)] += cells[i].height;
    }
    HookCells();

    // Each track starts at the average size its cells ask for (none without cells).
    const auto layOut = [this](int axis, const std::vector<float>& sums, int across) {
        std::vector<Divider>& d = targets_[axis];
        const size_t count = sums.size();
        for (size_t i = 0; i < count; ++i) {
            const Track limits = TrackLimits(axis, i);
            const float wanted = across > 0 ? sums[i] / float(across) : 0.0f;
            const float extent = std::min(limits.maximum, std::max(limits.minimum, wanted));
            // Positions are divider centres. With thickness 6 and extents 100 and 200 from 0, the
            // first divider sits at 103 (covering 100–106) and the trailing edge at 306.
            d[i + 1].pos = d[i].pos + d[i].half + extent;
            if (i + 1 < count) {
                d[i + 1].half = thickness_ / 2;
                d[i + 1].pos += d[i + 1].half;
            }
        }
    };
    layOut(kColumns, widths, rows);
    layOut(kRows, heights, columns);
    FollowSize(kRows);
    FollowSize(kColumns);

    // OnTick glides only axes whose displayed and target counts match, so a changed count is shown
    // at once instead.
    if (immediate || displayed_[kColumns].size() != targets_[kColumns].size() ||
        displayed_[kRows].size() != targets_[kRows].size())
        Snap();
    UpdatePreferredSize();
}

void Grid::InsertRow(const CellDesc* cells, int index)
{
    settled_ = false;
    std::vector<Divider>& d = targets_[kRows];
    const size_t rows = d.size() - 1;
    const size_t at = size_t(index);
    // Checked before insertion: with equal counts, the new divider can be split out of the shown
    // one and glide open.
    const bool glides = displayed_[kRows].size() == d.size();
    // An empty grid has no rows to take a height from: the new row fills the client height.
    const float oldTrailing = rows > 0 ? d.back().pos : ClientExtent(kRows);
    float average = 0;
    if (rows > 0) {
        float halves = 0;
        for (const Divider& divider : d) halves += 2 * divider.half;
        // The mean row height without divider thicknesses, used as the new row's height.
        average = (d.back().pos - halves) / float(rows);
    }

    Divider inserted{d[at].pos, thickness_ / 2};
    if (at == 0) {
        inserted.half = 0;
        if (rows > 0) d[0].half = thickness_ / 2;  // the former leading edge is inner now
    }
    d.insert(d.begin() + std::ptrdiff_t(at), inserted);
    // Every divider after the new one moves down by one row and one divider; the MoveDivider call
    // below scales the rows back to the old height.
    for (size_t k = at + 1; k < d.size(); ++k) d[k].pos += average + 2 * inserted.half;

    if (glides) {
        std::vector<Divider>& shown = displayed_[kRows];
        const Divider old = shown[at];
        // The shown divider splits into two of half its thickness that together cover its old
        // span, so the new row opens from zero height: pos 100 and half 4 become 98 and 102, each
        // with half 2.
        shown[at] = {old.pos + old.half / 2, old.half / 2};
        shown.insert(shown.begin() + std::ptrdiff_t(at),
                     Divider{old.pos - old.half / 2, old.half / 2});
    } else {
        Snap();
    }

    const size_t columns = targets_[kColumns].size() - 1;
    std::vector<Cell> row;
    for (size_t c = 0; c < columns; ++c) row.push_back(MakeCell(cells[c]));
    // cells is read as one row of columns entries and inserted at that row's row-major offset.
    cells_.insert(cells_.begin() + std::ptrdiff_t(at * columns), row.begin(), row.end());
    HookCells();

    // Proportional rescaling puts the trailing edge back at oldTrailing, so the grid keeps its
    // height.
    MoveDivider(kRows, d.size() - 1, true, oldTrailing);
    UpdatePreferredSize();
}

void Grid::RemoveRow(int row, bool destroyCells)
{
    settled_ = false;
    const size_t r = size_t(row);
    const size_t columns = targets_[kColumns].size() - 1;
    if (destroyCells) {
        for (size_t c = 0; c < columns; ++c)
            if (Container* cell = cells_[r * columns + c].container.Get()) cell->RemoveFromParent();
    }
    // Cells are erased from the row's last one backwards, so the offsets of cells still to erase
    // do not shift; each is unhooked before it leaves cells_.
    for (size_t c = columns; c-- > 0;) {
        const auto entry = cells_.begin() + std::ptrdiff_t(r * columns + c);
        if (Container* cell = entry->container.Get()) cell->PreferredSizeCallback = nullptr;
        cells_.erase(entry);
    }

    std::vector<Divider>& d = targets_[kRows];
    const bool glides = displayed_[kRows].size() == d.size();
    // The removed extent runs centre to centre, so after the shift divider r + 1 lands on divider
    // r's old position, and divider r is dropped.
    const float removed = d[r + 1].pos - d[r].pos;
    for (size_t k = r + 1; k < d.size(); ++k) d[k].pos -= removed;
    d.erase(d.begin() + std::ptrdiff_t(r));
    // Removing row 0 makes a former inner divider the leading edge, which has no thickness.
    d[0].half = 0;

    if (glides) {
        // One wide divider over both old ones and the removed row, narrowing to its target.
        std::vector<Divider>& shown = displayed_[kRows];
        const float top = shown[r].pos - shown[r].half;
        const float bottom = shown[r + 1].pos + shown[r + 1].half;
        shown.erase(shown.begin() + std::ptrdiff_t(r));
        // Top 97 (pos 100, half 3) and bottom 253 (pos 250, half 3) give one divider at 175 with
        // half 78.
        shown[r] = {(top + bottom) / 2, (bottom - top) / 2};
    } else {
        Snap();
    }

    FollowSize(kRows);
    UpdatePreferredSize();
}

Container* Grid::GetCell(int column, int row) const
{
    const size_t columns = targets_[kColumns].size() - 1;
    // Indices are not checked; column and row must lie inside the grid.
    return cells_[size_t(row) * columns + size_t(column)].container.Get();
}

void Grid::SetSplitterWidth(int axis, size_t index, float width)
{
    Divider& divider = targets_[axis][index];
    // An unchanged width does nothing.
    if (divider.half == width / 2) return;
    divider.half = width / 2;
    // Pushing from the divider's own position refits the neighbouring tracks to their limits,
    // which now include the new half-thickness.
    MoveDivider(axis, index, false, divider.pos);
    FollowSize(axis);
    UpdatePreferredSize();
}

void Grid::GetCells(CellDesc* out) const
{
    const size_t columns = targets_[kColumns].size() - 1;
    for (size_t i = 0; i < cells_.size(); ++i) {
        const Cell& cell = cells_[i];
        // Sizes come from the displayed layout, so a grid in mid-glide reports what is on screen;
        // out must hold one entry per cell.
        const Range x = Span(kColumns, i % columns);
        const Range y = Span(kRows, i / columns);
        CellDesc& desc = out[i];
        desc.container = Handle<Container>(cell.container.Get());
        desc.minWidth = cell.minWidth;
        desc.minHeight = cell.minHeight;
        desc.maxWidth = cell.maxWidth;
        desc.maxHeight = cell.maxHeight;
        desc.width = x.hi - x.lo;
        desc.height = y.hi - y.lo;
        desc.stretchX = !cell.fixedX;
        desc.stretchY = !cell.fixedY;
    }
}

Rect Grid::GetSplitterRect(int axis, size_t index) const
{
    const Divider& d = targets_[axis][index];
    // Splitter rects use the target layout and cross the grid's whole size.
    if (axis == kRows) return {0, d.pos - d.half, GetSize().x, 2 * d.half};
    return {d.pos - d.half, 0, 2 * d.half, GetSize().y};
}

Grid::Range Grid::Span(int axis, size_t track) const
{
    const std::vector<Divider>& d = displayed_[axis];
    // The centre is rounded before the half is applied and the edge is rounded again, so tracks
    // start and end on whole pixels: pos 100.4 with half 3 gives 103.
    return {Pix(Pix(d[track].pos) + d[track].half), Pix(Pix(d[track + 1].pos) - d[track + 1].half)};
}

std::pair<int, int> Grid::GetRowsWithin(float top, float bottom) const
{
    const int rows = GetRowCount();
    // While the displayed rows differ from the row count (a change not yet snapped), an empty
    // range is returned.
    if (rows <= 0 || displayed_[kRows].size() != size_t(rows) + 1) return {0, 0};
    // Rows follow each other down the grid, so their spans are in order: the first row from
    // `from` on for which before() no longer holds is found by halving.
    const auto firstRowNot = [this, rows](int from, auto before) {
        for (int count = rows - from; count > 0;) {
            const int half = count / 2;
            if (before(Span(kRows, size_t(from + half)))) {
                from += half + 1;
                count -= half + 1;
            } else {
                count = half;
            }
        }
        return from;
    };
    // The result is the half-open range of rows overlapping top to bottom: with spans 0–20, 20–40,
    // 40–60 and 60–80, top 30 and bottom 70 give {1, 4}.
    const int first = firstRowNot(0, [top](Range span) { return span.hi <= top; });
    return {first, firstRowNot(first, [bottom](Range span) { return span.lo < bottom; })};
}

void Grid::OnCellPreferredSize()
{
    const size_t columns = targets_[kColumns].size() - 1;
    for (size_t i = 0; i < cells_.size(); ++i) {
        Cell& cell = cells_[i];
        Container* container = cell.container.Get();
        if (!container) continue;
        const Vec2 outer = PreferredOuterSize(*container);
        // Cells whose preferred size has not changed are skipped.
        if (outer.x == cell.minWidth && outer.y == cell.minHeight) continue;
        const size_t column = i % columns;
        const size_t row = i / columns;
        const Range x = Span(kColumns, column);
        const Range y = Span(kRows, row);
        // The new preferred size becomes the minimum even when the span already fits; a smaller
        // preference never narrows the track.
        cell.minWidth = outer.x;
        cell.minHeight = outer.y;
        // Half the growth on each side: the push takes the other half from the divider before.
        const float dw = outer.x - (x.hi - x.lo);
        if (dw > 0) {
            MoveDivider(kColumns, column + 1, false, targets_[kColumns][column + 1].pos + dw / 2);
            FollowSize(kColumns);
        }
        const float dh = outer.y - (y.hi - y.lo);
        if (dh > 0) {
            MoveDivider(kRows, row + 1, false, targets_[kRows][row + 1].pos + dh / 2);
            FollowSize(kRows);
        }
    }
    UpdatePreferredSize();
}

void Grid::UpdatePreferredSize()
{
    float size[2] = {0, 0};
    for (int axis : {kColumns, kRows}) {
        const std::vector<Divider>& d = targets_[axis];
        // Each track adds its minimum and the halves of both its dividers, so an inner divider
        // counts once in full and each outer edge only by its half.
        for (size_t i = 0; i + 1 < d.size(); ++i)
            size[axis] += d[i].half + TrackLimits(axis, i).minimum + d[i + 1].half;
    }
    SetPreferredSize(size[kColumns], size[kRows]);
}

void Grid::Snap()
{
    // Even when there is nothing to glide, the next tick still runs PlaceCells once before
    // settling.
    settled_ = false;
    displayed_[kColumns] = targets_[kColumns];
    displayed_[kRows] = targets_[kRows];
}

void Grid::PlaceCells()
{
    const size_t columns = targets_[kColumns].size() - 1;
    const Vec2 origin = GetPosition();
    for (size_t i = 0; i < cells_.size(); ++i) {
        const Handle<Container> cell(cells_[i].container.Get());
        // Cells that are missing or hidden in the tree are not placed.
        if (!cell || !cell->IsVisibleInTree()) continue;
        const Range x = Span(kColumns, i % columns);
        const Range y = Span(kRows, i / columns);
        cell->SetOuterSize(x.hi - x.lo, y.hi - y.lo);
        cell->SetOuterPosition(x.lo + origin.x, y.lo + origin.y);
    }
}

size_t Grid::HitDivider(int axis, float v) const
{
    const std::vector<Divider>& d = displayed_[axis];
    for (size_t i = 0; i < d.size(); ++i) {
        // Thin dividers and the edges are grabbed within grabTolerance_; the interval is
        // half-open, and the first matching divider wins.
        const float t = std::max(d[i].half, grabTolerance_);
        if (d[i].pos - t <= v && v < d[i].pos + t) return i;
    }
    return kNone;
}

int Grid::GetCursor(float x, float y)
{
    const size_t column = HitDivider(kColumns, x);
    const size_t row = HitDivider(kRows, y);
    const bool columnHit = column != kNone && IsDraggable(kColumns, column);
    const bool rowHit = row != kNone && IsDraggable(kRows, row);
    if (columnHit && rowHit) return kCursorBoth;
    if (columnHit) return kCursorHorizontal;
    if (rowHit) return kCursorVertical;
    return -1;
}

bool Grid::OnMouseDown(int region, int button, int, float x, float y)
{
    if (region != kClientRegion) return false;
    size_t column = HitDivider(kColumns, x);
    size_t row = HitDivider(kRows, y);
    // Dividers that cannot be dragged are ignored, so the edges and fully constrained dividers
    // start no drag.
    if (column != kNone && !IsDraggable(kColumns, column)) column = kNone;
    if (row != kNone && !IsDraggable(kRows, row)) row = kNone;
    if (column == kNone && row == kNone) return false;
    // Other buttons over a draggable divider are consumed without starting a drag.
    if (button != 1) return true;
    active_[kColumns] = column;
    active_[kRows] = row;
    // The offset keeps the divider at the same distance from the pointer during the drag, instead
    // of jumping its centre to the pointer.
    grabOffset_.x = column != kNone ? displayed_[kColumns][column].pos - x : 0;
    grabOffset_.y = row != kNone ? displayed_[kRows][row].pos - y : 0;
    GetWindowManager()->SetCapture(this);
    return true;
}

void Grid::OnMouseUp(int, int button, bool, float, float)
{
    // Only drags this grid started end here, so capture is released only when the grid took it.
    if (button != 1 || (active_[kColumns] == kNone && active_[kRows] == kNone)) return;
    active_[kColumns] = kNone;
    active_[kRows] = kNone;
    GetWindowManager()->SetCapture(nullptr);
}

bool Grid::OnMouseMove(int, float x, float y)
{
    if (active_[kColumns] == kNone && active_[kRows] == kNone) return false;
    // A plain drag rescales the tracks on each side; Ctrl pushes only what the limits force.
    const bool proportional = !GetSystemLayer()->IsKeyDown(kKeyControl);
    if (active_[kColumns] != kNone)
        MoveDivider(kColumns, active_[kColumns], proportional, x + grabOffset_.x);
    if (active_[kRows] != kNone)
        MoveDivider(kRows, active_[kRows], proportional, y + grabOffset_.y);
    // Dragging snaps the display, so the divider follows the pointer without a glide.
    Snap();
    PlaceCells();
    return true;
}

bool Grid::OnDragOver(int, DragDropEntity& entity, float x, float y)
{
    if (!DragOverCallback) return false;
    const size_t column = HitDivider(kColumns, x);
    const size_t row = HitDivider(kRows, y);
    if (column == kNone && row == kNone) return false;
    const WeakHandle self(this);
    const auto callback = DragOverCallback;  // may replace the owner's callbacks
    // The callback can destroy the grid, so the weak handle is checked before active_ is touched.
    if (!callback(entity, row, column) || !self.Get()) return false;
    // The hit dividers show the highlight frame through DividerFrame until the drop or the leave.
    active_[kColumns] = column;
    active_[kRows] = row;
    return true;
}

void Grid::OnDrop(DragDropEntity& entity, float x, float y)
{
    // The owner may have widened the highlighted dividers during the drag.
    settled_ = false;
    for (int axis : {kColumns, kRows}) {
        std::vector<Divider>& d = targets_[axis];
        const size_t i = active_[axis];
        // Edges return to 0 and inner dividers to half the sprite thickness; the glide narrows
        // them on screen.
        if (i < d.size()) d[i].half = i == 0 || i + 1 == d.size() ? 0 : thickness_ / 2;
        active_[axis] = kNone;
    }
    if (!DropCallback) return;
    const size_t column = HitDivider(kColumns, x);
    const size_t row = HitDivider(kRows, y);
    if (column == kNone && row == kNone) return;
    const auto callback = DropCallback;
    callback(entity, row, column);
}

void Grid::OnDragLeave()
{
    // The highlight is cleared before the callback, which still receives the dividers that were
    // highlighted.
    const size_t column = std::exchange(active_[kColumns], kNone);
    const size_t row = std::exchange(active_[kRows], kNone);
    if (!DragLeaveCallback) return;
    const auto callback = DragLeaveCallback;
    callback(row, column);
}

void Grid::OnMoved(float, float)
{
    PlaceCells();
}

void Grid::OnResized(float width, float height)
{
    // The trailing edges follow the new size, and the tracks rescale in proportion.
    MoveDivider(kColumns, targets_[kColumns].size() - 1, true, width);
    MoveDivider(kRows, targets_[kRows].size() - 1, true, height);
    // Without snap_, the resize is shown by the glide over the next ticks.
    if (!snap_) return;
    Snap();
    PlaceCells();
}

void Grid::OnTick(float seconds)
{
    // A settled grid costs nothing a frame, however many rows it has.
    if (settled_) return;
    // Using exp keeps the glide independent of frame rate: two ticks of 0.05 s shrink a gap as
    // much as one tick of 0.1 s.
    const float f = std::exp(-kGlideRate * seconds);
    bool moving = false;
    for (int axis : {kColumns, kRows}) {
        std::vector<Divider>& shown = displayed_[axis];
        const std::vector<Divider>& target = targets_[axis];
        // Axes whose counts differ are skipped; Snap brings them back into step.
        if (shown.size() != target.size()) continue;
        for (size_t i = 0; i < shown.size(); ++i) {
            shown[i].pos = GlideToward(shown[i].pos, target[i].pos, f);
            shown[i].half = GlideToward(shown[i].half, target[i].half, f);
            moving = moving || shown[i].pos != target[i].pos || shown[i].half != target[i].half;
        }
    }
    PlaceCells();
    // The grid settles once every shown value equals its target, which GlideToward's snap distance
    // lets it reach.
    settled_ = !moving;
}

void Grid::OnPaint(DrawContext& dc)
{
    const Rect clip = dc.GetClipRect();
    for (int axis : {kColumns, kRows}) {
        const std::vector<Divider>& d = displayed_[axis];
        const float lo = axis == kRows ? clip.y : clip.x;
        const float hi = lo + (axis == kRows ? clip.height : clip.width);
        // The dividers lie in order: only those about the clip are drawn, a few of a column of
        // thousands of rows. One that begins before the clip may reach into it.
        size_t i = size_t(std::partition_point(d.begin(), d.end(),
                                               [lo](const Divider& v) { return v.pos < lo; }) -
                          d.begin());
        while (i > 0 && d[i - 1].pos + DrawnThickness(axis, i - 1) / 2 + 1 > lo) --i;
        // The loop above steps back over earlier dividers whose drawn half plus a pixel reaches
        // past lo; drawing stops at the first divider whose drawn half starts a pixel or more
        // beyond hi.
        for (; i < d.size() && d[i].pos - DrawnThickness(axis, i) / 2 - 1 < hi; ++i)
            PaintDivider(dc, axis, i);
    }
}

int Grid::DividerFrame(int axis, size_t index) const
{
    // The disabled frame takes precedence over the highlight.
    if (!IsEnabledInTree()) return 3;
    return index == active_[axis] ? 1 : 0;
}

// A divider opened wider than its sprite is covered whole: a drop prompt's sprite is only its
// edges (no thickness of its own) and would otherwise leave the gap empty.
float Grid::DrawnThickness(int axis, size_t index) const
{
    const SpriteFrame f = GetSpriteAtlas().GetFrame(sprites_[axis], DividerFrame(axis, index));
    return std::max(axis == kColumns ? f.width : f.height, 2 * displayed_[axis][index].half);
}

void Grid::PaintDivider(DrawContext& dc, int axis, size_t index)
{
    const Divider& d = displayed_[axis][index];
    // Dividers of zero width, such as the edges, draw nothing.
    if (d.half == 0) return;
    const Vec2 size = GetSize();
    const int frame = DividerFrame(axis, index);
    const float across = DrawnThickness(axis, index);
    if (axis == kColumns) {
        // The sprite is inset 5 pixels at each end of the divider's length, and its leading side
        // is rounded to a whole pixel.
        dc.DrawSprite(sprites_[axis], colors_[axis], frame, {Pix(d.pos - across / 2), 5},
                      {across, size.y - 10});
    } else {
        dc.DrawSprite(sprites_[axis], colors_[axis], frame, {5, Pix(d.pos - across / 2)},
                      {size.x - 10, across});
    }
}

}  // namespace UI
