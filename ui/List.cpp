/*
 * Shows the rows of an IListDataSource with collapsible nested groups, a current row, hover
 * tracking, a vertical scroll bar and dragging of rows out of the list. Per-row collapsed and
 * enabled flags live in vectors parallel to the source's rows and stay aligned through the
 * listener notices. visibleRows_ caches how many rows are shown. Positions are found by walking
 * rows from the top with NextVisible, which jumps over collapsed groups, so they cost time linear
 * in the shown rows. Any change to collapse state or row count updates visibleRows_ and then the
 * scroll bar's content size.
 */
#include "ui/List.h"

#include "ui/DragDropEntity.h"
#include "ui/DraggedName.h"
#include "ui/DrawContext.h"
#include "ui/Font.h"
#include "ui/FontRegistry.h"
#include "ui/KeyCodes.h"
#include "ui/SpriteAtlas.h"
#include "ui/WindowManager.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace UI {
namespace {

// Lines scrolled per wheel notch.
constexpr float kWheelLines = 3;

// What the list hands to the window manager when a row is dragged out: the source's entity,
// painted by itself or else as the row's first cell text.
class ListDragDropWrapper : public DragDropEntity {
public:
    ListDragDropWrapper(std::unique_ptr<DragDropEntity> inner, Font* font, std::wstring label,
                        int plateSprite)
        : inner_(std::move(inner)),
          font_(font),
          label_(std::move(label)),
          plateSprite_(plateSprite)
    {
    }
    // The source's entity paints itself when it can; otherwise the row's first cell text is drawn
    // on the plate sprite, and true is returned either way.
    bool Paint(DrawContext& dc) override
    {
        if (inner_->Paint(dc)) return true;
        if (font_) DrawDraggedName(dc, font_->LayoutText(label_), plateSprite_);
        return true;
    }
    void* GetData(const char* key) override { return inner_->GetData(key); }

private:
    std::unique_ptr<DragDropEntity> inner_;
    Font* font_;
    std::wstring label_;
    int plateSprite_;
};

}  // namespace

Handle<List> List::Create(const AllocationInfo& alloc, IListDataSource* source, float x, float y,
                          float width, float height)
{
    Handle<List> list = MakeHandle<List>(alloc, source);
    list->SetPosition(x, y);
    list->SetSize(width, height);
    return list;
}

List::List(const AllocationInfo& alloc, IListDataSource* source)
    : Window(alloc),
      source_(source),
      scrollBar_(ScrollBarVertical::Create(alloc, 0, 0, 0)),
      headFont_(GetFontRegistry().Find("ui/font/subtitle")),
      currentFont_(GetFontRegistry().Find("ui/font/main_bold")),
      selectionSprite_(GetSpriteAtlas().Find("ui/listsel")),
      barSprite_(GetSpriteAtlas().Find("ui/bar")),
      groupMarkSprite_(GetSpriteAtlas().Find("ui/list_group")),
      plateSprite_(GetSpriteAtlas().Find("ui/combo_list"))
{
    AddChild(scrollBar_);
    SetSprite(GetSpriteAtlas().Find("ui/list"), 0, kAllFromSprite);
    // Every row starts expanded and enabled, so all count as visible; ApplyInitialCollapse then
    // subtracts the members of groups the source wants collapsed.
    const unsigned rows = RowCount();
    collapsed_.assign(rows, false);
    enabled_.assign(rows, true);
    visibleRows_ = rows;
    scrollBar_->SetContentSize(false, GetContentHeight());
    ApplyInitialCollapse(0, rows);
    // Sets the indent and the content height for the current font.
    OnFontChanged(GetFont());
    // Attached last, so no change notice reaches a list whose flags are still being built.
    if (source_) source_->SetListener(this);
}

List::~List()
{
    // Detaching keeps the source from calling into a destroyed list.
    DetachSource();
}

void List::DetachSource()
{
    if (source_) source_->SetListener(nullptr);
    source_ = nullptr;
}

unsigned List::GroupSize(unsigned row) const
{
    // A negative size would make the walks go backwards.
    return unsigned(std::max(0, source_->GetGroupSize(row)));
}

unsigned List::NextVisible(unsigned row) const
{
    // A collapsed head jumps past its whole group: head 4 with group size 3 goes to row 8, an
    // expanded one to row 5.
    return IsCollapsed(row) ? row + GroupSize(row) + 1 : row + 1;
}

unsigned List::EnclosingGroup(unsigned row) const
{
    // Walks back to the nearest earlier head whose group reaches row, which with nested groups is
    // the innermost one; row 0 or a top-level row gives kNoRow.
    for (unsigned g = row; g-- > 0;)
        if (g + GroupSize(g) >= row) return g;
    return kNoRow;
}

std::vector<unsigned> List::EnclosingGroups(unsigned row) const
{
    std::vector<unsigned> groups;
    for (unsigned g = EnclosingGroup(row); g != kNoRow; g = EnclosingGroup(g)) groups.push_back(g);
    return groups;
}

bool List::IsHidden(unsigned row) const
{
    for (unsigned g = EnclosingGroup(row); g != kNoRow; g = EnclosingGroup(g))
        if (IsCollapsed(g)) return true;
    return false;
}

unsigned List::Adjusted(unsigned row) const
{
    // The walk goes outwards and keeps the last collapsed head, so a hidden row maps to its
    // outermost collapsed group, the row shown in its place; otherwise the row itself.
    unsigned adjusted = row;
    for (unsigned g = EnclosingGroup(row); g != kNoRow; g = EnclosingGroup(g))
        if (IsCollapsed(g)) adjusted = g;
    return adjusted;
}

unsigned List::CountVisibleInGroup(unsigned group) const
{
    if (IsCollapsed(group)) return 0;
    // Clipped to RowCount so a group size reaching past the last row counts no rows that don't
    // exist.
    const unsigned end = std::min(group + GroupSize(group) + 1, RowCount());
    unsigned count = 0;
    // Stepping with NextVisible counts a nested collapsed group as its head alone.
    for (unsigned j = group + 1; j < end; j = NextVisible(j)) ++count;
    return count;
}

void List::CountVisibleRows()
{
    visibleRows_ = 0;
    const unsigned rows = RowCount();
    // Steps from top-level head to top-level head; each counts itself plus its shown members.
    for (unsigned row = 0; row < rows; row += GroupSize(row) + 1)
        visibleRows_ += 1 + CountVisibleInGroup(row);
}

float List::RowHeight(unsigned row)
{
    const float line = GetLineHeight();
    // In the flat style a group head takes two lines.
    return groupStyle_ == kFlatStyle && GroupSize(row) > 0 ? 2 * line : line;
}

float List::GetContentHeight()
{
    float height = 0;
    const unsigned rows = RowCount();
    for (unsigned row = 0; row < rows; row = NextVisible(row)) height += RowHeight(row);
    // The bottom value of the selection sprite's first frame is added below the last row.
    return height + GetSpriteAtlas().GetFrame(selectionSprite_, 0).bottom;
}

float List::RowTop(unsigned row)
{
    const unsigned rows = RowCount();
    float top = 0;
    unsigned r = 0;
    for (; r < row && r < rows; r = NextVisible(r)) top += RowHeight(r);
    // A hidden row, or one past the end, is never landed on by the walk and gets kHiddenRowTop.
    return r == row ? top : kHiddenRowTop;
}

unsigned List::RowAtY(float y)
{
    if (y < 0) return kNoRow;
    const unsigned rows = RowCount();
    float bottom = 0;
    unsigned row = 0;
    // Bounded by the cached visibleRows_ as well as the row count.
    for (unsigned n = 0; n < visibleRows_ && row < rows; ++n, row = NextVisible(row)) {
        bottom += RowHeight(row);
        if (bottom > y) return row;
    }
    return kNoRow;
}

unsigned List::HitTestRow(float x, float y, bool* onMark)
{
    *onMark = false;
    // y is in client coordinates; adding the scroll position gives content coordinates.
    const float contentY = scrollBar_->GetPosition() + y;
    if (contentY < 0) return kNoRow;
    const unsigned row = RowAtY(contentY);
    if (row == kNoRow || GroupSize(row) == 0) return row;
    const SpriteFrame mark = GetSpriteAtlas().GetFrame(groupMarkSprite_, 0);
    // The mark sits one indent per enclosing group from the left and is centred in the row,
    // rounded down: a 20-high row with a 12-high mark puts it 4 below the row's top.
    const float markX = float(EnclosingGroups(row).size()) * indent_;
    const float markY = RowTop(row) + std::floor((RowHeight(row) - mark.height) / 2);
    *onMark =
        x >= markX && x < markX + mark.width && contentY >= markY && contentY < markY + mark.height;
    return row;
}

void List::UpdateContentSize()
{
    scrollBar_->SetContentSize(true, GetContentHeight());
}

void List::ApplyInitialCollapse(unsigned first, unsigned count)
{
    for (unsigned row = first; row < first + count; ++row)
        SetGroupCollapsed(row, source_->IsGroupCollapsed(row));
}

void List::ScrollTo(float position)
{
    scrollBar_->ScrollTo(false, true, position);
}

void List::SetGroupCollapsed(unsigned row, bool collapsed)
{
    // Nothing to do for an unknown row or an unchanged state.
    if (row >= collapsed_.size() || collapsed_[row] == collapsed) return;
    // Inside a collapsed group the rows are hidden either way.
    if (IsHidden(row)) {
        collapsed_[row] = collapsed;
        return;
    }
    // Expanding clears the flag before counting because CountVisibleInGroup returns 0 for a
    // collapsed head; collapsing counts first for the same reason.
    if (!collapsed) {
        collapsed_[row] = false;
        visibleRows_ += CountVisibleInGroup(row);
        UpdateContentSize();
        return;
    }
    visibleRows_ -= CountVisibleInGroup(row);
    collapsed_[row] = true;
    UpdateContentSize();
    // A current row inside the group that just closed moves to its head, without scrolling.
    if (current_ != kNoRow && current_ > row && current_ <= row + GroupSize(row))
        SetCurrentRow(row, false);
}

void List::SetCurrentRow(unsigned row, bool scrollIntoView)
{
    // kNoRow passes these checks and clears the current row; a disabled row is refused.
    if (row == current_) return;
    // Past the last row (Home on an empty list) there is nothing to make current.
    if (row != kNoRow && row >= RowCount()) return;
    if (row < enabled_.size() && !enabled_[row]) return;
    MakeCurrent(row, scrollIntoView);
}

void List::MakeCurrent(unsigned row, bool scrollIntoView)
{
    current_ = row;
    if (row != kNoRow) {
        // Collapsed groups around the new current row are opened so that it is shown.
        for (unsigned group : EnclosingGroups(row))
            if (IsCollapsed(group)) SetGroupCollapsed(group, false);
        if (scrollIntoView) {
            const float top = RowTop(row);
            const float bottom = top + RowHeight(row);
            // Scrolls only as far as needed: up to show the row's top, or down until its bottom
            // meets the client's lower edge.
            if (top < GetScrollPosition()) ScrollTo(top);
            if (bottom > GetScrollPosition() + GetSize().y) ScrollTo(bottom - GetSize().y);
        }
    }
    CallRowCallback(OnSelect, row);
}

void List::CallRowCallback(const std::function<void(unsigned)>& callback, unsigned row)
{
    if (!callback) return;
    const auto copy = callback;  // the owner may replace it or destroy the list
    copy(row);
}

void List::SetRowEnabled(unsigned row, bool enabled)
{
    if (row < enabled_.size()) enabled_[row] = enabled;
}

void List::SetColumnWidth(unsigned column, float offset)
{
    // New entries take the same offset: with one column set, setting column 3 to 50 also sets
    // columns 1 and 2 to 50.
    if (column >= columnOffsets_.size()) columnOffsets_.resize(size_t(column) + 1, offset);
    columnOffsets_[column] = offset;
}

void List::SetGroupStyle(int style)
{
    groupStyle_ = style;
    UpdateContentSize();
}

void List::SetGroupFont(Font* font)
{
    if (font) currentFont_ = font;
}

float List::TextWidth(Font* font, const std::wstring& text)
{
    if (!font) return 0;
    // Lays out into the shared scratch_ buffer just to read the width.
    font->LayoutText(text, scratch_);
    return scratch_.width;
}

float List::GetMaxTextWidth()
{
    float widest = 0;
    const unsigned rows = RowCount();
    // Every row is measured, hidden ones included, by the text of its last cell.
    for (unsigned row = 0; row < rows; ++row) {
        const unsigned columns = source_->GetColumnCount(row);
        if (columns > 0)
            widest = std::max(widest, TextWidth(GetFont(), source_->GetCellText(row, columns - 1)));
    }
    return widest;
}

bool List::OnMouseDown(int region, int button, int clicks, float x, float y)
{
    // The callbacks below may destroy the list; the weak handle shows that before any member is
    // touched.
    const WeakHandle self(this);
    if (region == kClientRegion && button == 1) {
        bool onMark = false;
        const unsigned row = HitTestRow(x, y, &onMark);
        if (onMark) {
            SetGroupCollapsed(row, !IsCollapsed(row));
        } else {
            SetCurrentRow(row, true);
            if (!self.Get()) return true;
            pressed_ = true;
            if (row != kNoRow) CallRowCallback(OnRowPressed, row);
        }
        if (!self.Get()) return true;
    }
    // A double click clears pressed_, so the next move does not begin a drag.
    if (clicks == 2) pressed_ = false;
    GetWindowManager()->SetFocus(this);
    return true;
}

void List::OnMouseUp(int, int button, bool, float, float)
{
    if (button == 1) pressed_ = false;
}

bool List::OnMouseMove(int region, float x, float y)
{
    hover_ = kNoRow;
    if (region != kClientRegion) return true;
    bool onMark = false;
    const unsigned row = HitTestRow(x, y, &onMark);
    // Over a group mark no row counts as hovered.
    hover_ = onMark ? kNoRow : row;
    // No distance threshold: the first move with the button down starts the drag.
    if (pressed_ && current_ != kNoRow) StartRowDrag();
    return true;
}

void List::StartRowDrag()
{
    std::unique_ptr<DragDropEntity> entity = source_->CreateDragEntity(current_);
    if (!entity) return;
    const std::wstring label =
        source_->GetColumnCount(current_) > 0 ? source_->GetCellText(current_, 0) : L"";
    GetWindowManager()->StartDrag(
        std::make_unique<ListDragDropWrapper>(std::move(entity), GetFont(), label, plateSprite_));
}

bool List::OnMouseWheel(int, float, float, int delta)
{
    const float height = GetSize().y;
    // Example: delta 1 with a 16-pixel line scrolls 48 pixels up; in a 40-pixel-high list the step
    // is clamped to 40, one page at most.
    const float step = std::clamp(float(delta) * GetLineHeight() * kWheelLines, -height, height);
    ScrollTo(GetScrollPosition() - step);
    return true;
}

void List::OnMouseLeave()
{
    hover_ = kNoRow;
}

bool List::OnKeyDown(int code, int)
{
    const unsigned rows = RowCount();
    const bool hasCurrent = current_ != kNoRow;
    const float height = GetSize().y;
    switch (code) {
    case kKeyPageUp:
        // The row one client height above the current one, or the row at the content's top.
        if (hasCurrent) SetCurrentRow(RowAtY(std::max(RowTop(current_) - height, 0.0f)), true);
        return true;
    case kKeyPageDown:
        // Two client heights, so that the row lands near the bottom of the next page.
        if (hasCurrent && rows > 0) {
            const float y = RowTop(current_) + 2 * height;
            unsigned row = y < 0 ? kNoRow : RowAtY(y);
            if (row == kNoRow) row = rows - 1;
            // Past the content the last row is chosen; Adjusted turns a hidden row into its
            // outermost collapsed group so the choice does not reopen it.
            SetCurrentRow(Adjusted(row), true);
        }
        return true;
    case kKeyEnd:
        if (rows > 0) SetCurrentRow(Adjusted(rows - 1), true);
        return true;
    case kKeyHome:
        SetCurrentRow(0, true);
        return true;
    case kKeyLeft:
        if (hasCurrent) SetGroupCollapsed(current_, true);
        return true;
    case kKeyUp:
        // The row above by index, raised to its collapsed group when hidden: above a collapsed
        // group's last member this lands on the group's head.
        if (hasCurrent) SetCurrentRow(Adjusted(current_ == 0 ? 0 : current_ - 1), true);
        return true;
    case kKeyRight:
        if (hasCurrent) SetGroupCollapsed(current_, false);
        return true;
    case kKeyDown:
        if (!hasCurrent || rows == 0) return true;
        if (!IsCollapsed(current_)) {
            // An expanded current row is followed directly by the next shown row.
            SetCurrentRow(std::min(current_ + 1, rows - 1), true);
        } else {
            // Past the collapsed group, without scrolling it into view.
            const unsigned next = current_ + 1 + GroupSize(current_);
            if (next < rows) SetCurrentRow(next, false);
        }
        return true;
    default:
        // Other keys are left to the caller.
        return false;
    }
}

void List::OnResized(float width, float height)
{
    ScrollBarVertical& bar = *scrollBar_;
    bar.SetLength(height);
    // The bar's outer width, borders included, keeps it flush with the right edge.
    const float barWidth = bar.GetSize().x + bar.GetBorderLeft() + bar.GetBorderRight();
    bar.SetOuterPosition(width - barWidth, 0);
    bar.SetPageSize(false, height);
}

void List::OnFontChanged(Font*)
{
    // Each nesting level indents by the width of an underscore in the list font.
    indent_ = TextWidth(GetFont(), L"_");
    // The rows' heights follow the font's line height.
    UpdateContentSize();
}

void List::OnRowChanged(unsigned, int)
{
    // A collapsed head whose group changed hides other rows, and in the flat style a head is
    // taller than an ordinary row.
    CountVisibleRows();
    UpdateContentSize();
}

void List::OnRowsRemoved(unsigned start, unsigned count)
{
    // Both ends are clipped to the flag vectors, so a notice reaching past them erases only what
    // exists.
    const size_t first = std::min<size_t>(start, collapsed_.size());
    const size_t last = std::min<size_t>(size_t(start) + count, collapsed_.size());
    collapsed_.erase(collapsed_.begin() + std::ptrdiff_t(first),
                     collapsed_.begin() + std::ptrdiff_t(last));
    enabled_.erase(enabled_.begin() + std::ptrdiff_t(first),
                   enabled_.begin() + std::ptrdiff_t(last));
    CountVisibleRows();
    UpdateContentSize();
    // Rows before start keep their index. Example: removing 3 rows from row 2 clears a current row
    // of 3 and moves 7 to 4.
    if (current_ == kNoRow || current_ < start) return;
    // The current row keeps its row: shifted even when its enabled bit is clear, so that
    // it never points past the last row.
    if (current_ - start < count)
        SetCurrentRow(kNoRow, false);
    else
        MakeCurrent(current_ - count, false);
}

void List::OnRowsInserted(unsigned start, unsigned count)
{
    const auto at = std::ptrdiff_t(std::min<size_t>(start, collapsed_.size()));
    collapsed_.insert(collapsed_.begin() + at, count, false);
    enabled_.insert(enabled_.begin() + at, count, true);
    // Rows inserted inside a collapsed group change nothing shown; the RowCount check keeps
    // IsHidden from asking an empty source.
    if (RowCount() > 0 && IsHidden(start)) return;
    // New rows count as shown first; ApplyInitialCollapse then takes away the members of those
    // that start collapsed.
    visibleRows_ += count;
    UpdateContentSize();
    ApplyInitialCollapse(start, count);
}

}  // namespace UI
