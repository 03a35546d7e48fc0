// How a list paints its rows: the tree style (indentation, group marks, guide lines and a
// selection box) and the flat style (tall centred group heads, a bold current row). Only the
// rows inside the view are visited, and all their sprites are drawn before all their texts,
// so that each kind goes into as few renderer batches as possible.
#include "ui/ColorTable.h"
#include "ui/Colors.h"
#include "ui/DrawContext.h"
#include "ui/Font.h"
#include "ui/List.h"
#include "ui/SpriteAtlas.h"
#include "ui/WindowManager.h"

#include <algorithm>
#include <cmath>

namespace UI {
namespace {

// One colour for every guide line and connector in the tree style, whatever the row's state.
constexpr uint32_t kGuideColor = 0x1FFFFFFF;

// Indexes the group and text arrays of RowColors, in the same order as the ColorTable lookups in
// OnPaint.
enum ColorIndex { kNormal, kHot, kSelected, kDisabled };

}  // namespace

// What every row's colour and look depend on, fixed for one paint.
struct List::RowColors {
    // group holds colours for group heads (GroupSize above zero) and text holds colours for all
    // other rows.
    uint32_t group[4];
    uint32_t text[4];
    uint32_t selectionBox;
    bool enabled;
    bool focused;
};

void List::OnPaint(DrawContext& dc)
{
    Window::OnPaint(dc);
    // Any other style value paints only the window itself and no rows.
    if (groupStyle_ != kTreeStyle && groupStyle_ != kFlatStyle) return;
    const Vec2 size = GetSize();
    dc.PushClip({0, 0}, size);
    // The position is rounded to a whole pixel so that row tops land on pixels; for example 12.5
    // becomes 13 and 12.4 becomes 12.
    const float p = std::floor(scrollBar_->GetPosition() + 0.5f);
    // A negative position, an empty list or a position past the last row gives kNoRow, and then
    // nothing is painted.
    const unsigned first = p < 0 ? kNoRow : RowAtY(p);
    if (first != kNoRow) {
        const RowColors colors = {
            {ColorTable["listGroupNormal"], ColorTable["listGroupHot"],
             ColorTable["listGroupSelected"], ColorTable["listGroupDisabled"]},
            {ColorTable["listTextNormal"], ColorTable["listTextHot"],
             ColorTable["listTextSelected"], ColorTable["listTextDisabled"]},
            ColorTable["listTextNormal"],
            IsEnabledInTree(),
            GetWindowManager() && GetWindowManager()->GetFocus() == this,
        };
        std::vector<OpenGroup> groups;
        // EnclosingGroups lists the groups innermost first, so walking it backwards builds the
        // stack outermost first. This lets groups that began above the view still draw their guide
        // lines.
        const std::vector<unsigned> enclosing = EnclosingGroups(first);
        for (auto g = enclosing.rbegin(); g != enclosing.rend(); ++g)
            groups.push_back({*g, *g + GroupSize(*g)});
        // The top is negative when the first row is partly scrolled off; a row top of 40 with p at
        // 52 gives -12.
        const float top = RowTop(first) - p;
        // Groups are passed by value, so the texts pass starts from the same stack as the sprites
        // pass.
        PaintRows(dc, colors, first, groups, top, false);
        PaintRows(dc, colors, first, groups, top, true);
    }
    dc.PopClip();
}

void List::PaintRows(DrawContext& dc, const RowColors& colors, unsigned row,
                     std::vector<OpenGroup> groups, float y, bool texts)
{
    const unsigned rows = RowCount();
    const float height = GetSize().y;
    while (row < rows && y < height) {
        const uint32_t color = RowColor(colors, row);
        if (groupStyle_ == kTreeStyle && !texts)
            PaintTreeSprites(dc, colors, color, row, y, groups);
        else if (groupStyle_ == kTreeStyle)
            PaintTreeTexts(dc, color, row, y, groups.size());
        else if (!texts)
            PaintIcon(dc, row, row == current_ ? kWhite : color, y);
        else
            PaintFlatTexts(dc, color, row, y);
        // A collapsed head skips its group's rows. An expanded head opens a group whose last row
        // is row + size. Then every group ending at this row is closed, which can be several
        // nested groups at once. For example, a head at row 3 with size 2 opens {3,5}, and {3,5}
        // is closed after row 5. If that head is collapsed, row jumps straight to 5.
        y += RowHeight(row);
        const unsigned size = GroupSize(row);
        if (IsCollapsed(row))
            row += size;
        else
            groups.push_back({row, row + size});
        while (!groups.empty() && groups.back().last == row) groups.pop_back();
        ++row;
    }
}

uint32_t List::RowColor(const RowColors& colors, unsigned row)
{
    const bool head = GroupSize(row) > 0;
    const uint32_t* kind = head ? colors.group : colors.text;
    // The flat style shows a selected ordinary row in white.
    const uint32_t selected = groupStyle_ == kTreeStyle || head ? kind[kSelected] : kWhite;
    const bool current = row == current_ && showSelection_;
    if (!colors.enabled) return groupStyle_ == kFlatStyle && current ? selected : kind[kDisabled];
    if (!source_->IsRowActive(row)) return current && colors.focused ? selected : kind[kDisabled];
    if (current) return colors.focused ? selected : kind[kNormal];
    return row == hover_ ? kind[kHot] : kind[kNormal];
}

void List::PaintTreeSprites(DrawContext& dc, const RowColors& colors, uint32_t color, unsigned row,
                            float y, const std::vector<OpenGroup>& groups)
{
    const SpriteFrame mark = GetSpriteAtlas().GetFrame(groupMarkSprite_, 0);
    // Gives the x of the mark's middle column; a width of 9 gives 4.
    const float markCentre = std::floor((mark.width - 1) / 2);
    const float height = RowHeight(row);
    const unsigned size = GroupSize(row);
    const size_t depth = groups.size();

    // A guide line per open group; the last row of a group gets half a line (a corner), and
    // of groups ending on the same row only the innermost draws.
    for (size_t j = 0; j < depth; ++j) {
        // A group whose next inner group ends on the same row draws no line of its own. A row that
        // ends its group (last == row + size) gets a half line, so with group {2,6}, plain row 6
        // draws from its top to its middle.
        if (j + 1 < depth && groups[j + 1].last == groups[j].last) continue;
        const float line = groups[j].last == row + size ? height / 2 : height;
        dc.DrawSprite(barSprite_, kGuideColor, 0, {float(j + 1) * indent_ + markCentre, y},
                      {1, line});
    }
    // A horizontal connector runs at the row's middle from the guide to the mark or icon.
    // Top-level rows that are not heads get none.
    if (depth > 0 || size > 0)
        dc.DrawSprite(barSprite_, kGuideColor, 0,
                      {float(depth) * indent_ + markCentre + 1, y + std::floor((height - 1) / 2)},
                      {indent_ - markCentre - 1, 1});

    const bool selected = row == current_ && colors.enabled;
    if (selected && showSelection_) {
        const unsigned columns = source_->GetColumnCount(row);
        // The extent is the indentation plus the width of the last cell, and single-column rows
        // add the first column offset. The box still spans at least the client width.
        float extent = float(depth + 1) * indent_;
        if (columns > 0) extent += TextWidth(GetFont(), source_->GetCellText(row, columns - 1));
        if (columns == 1) extent += columnOffsets_[0];
        PaintSelection(dc, colors, y, height, extent);
    }
    // Frame 0 marks a collapsed head and frame 1 an expanded one. Heads show the mark instead of
    // an icon.
    if (size > 0)
        dc.DrawSprite(groupMarkSprite_, kWhite, IsCollapsed(row) ? 0 : 1,
                      {float(depth) * indent_, y + std::floor((height - mark.height) / 2)},
                      {mark.width, mark.height});
    else
        PaintIcon(dc, row, selected ? kWhite : color, y);
}

void List::PaintSelection(DrawContext& dc, const RowColors& colors, float y, float height,
                          float extent)
{
    // The box's frame reaches beyond the client rectangle by the sprite's margins.
    const SpriteFrame f = GetSpriteAtlas().GetFrame(selectionSprite_, 0);
    const Vec2 client = GetSize();
    // This swaps the client clip pushed in OnPaint for one widened by the sprite's margins. The
    // client clip is restored afterwards so that later rows stay clipped.
    dc.PopClip();
    dc.PushClip({-f.left, -f.top}, {client.x + f.left + f.right, client.y + f.top + f.bottom});
    const Vec2 position{0, y};
    const Vec2 size{std::max(client.x, extent), height};
    dc.DrawNinePatch(selectionSprite_, colors.selectionBox, 0, position, size);
    if (colors.focused) dc.DrawSprite(selectionSprite_, colors.selectionBox, 0, position, size);
    dc.PopClip();
    dc.PushClip({0, 0}, client);
}

void List::PaintIcon(DrawContext& dc, unsigned row, uint32_t color, float y)
{
    const int icon = source_->GetRowIconSprite(row);
    // -1 means the row has no icon; ListDataSourceDefault rows start with it.
    if (icon == -1) return;
    const int frame = source_->GetRowIconFrame(row);
    const SpriteFrame f = GetSpriteAtlas().GetFrame(icon, frame);
    dc.DrawSprite(icon, color, frame, {0, y + std::floor((RowHeight(row) - f.height) / 2)},
                  {f.width, f.height});
}

float List::ColumnOffset(unsigned column) const
{
    // Columns past the last stored offset share that offset. columnOffsets_ starts with one entry.
    return columnOffsets_[std::min<size_t>(column, columnOffsets_.size() - 1)];
}

void List::PaintTreeTexts(DrawContext& dc, uint32_t color, unsigned row, float y, size_t depth)
{
    const float x = float(depth + 1) * indent_;
    // Cells are drawn from the last column to the first.
    for (unsigned column = source_->GetColumnCount(row); column-- > 0;)
        dc.DrawText(GetFont(), color, source_->GetCellText(row, column), kAlignTopLeft,
                    x + ColumnOffset(column), y);
}

void List::PaintFlatTexts(DrawContext& dc, uint32_t color, unsigned row, float y)
{
    const bool head = GroupSize(row) > 0;
    const float height = RowHeight(row);
    // The current row takes currentFont_ even when the selection is not shown.
    Font* font = row == current_ ? currentFont_ : GetFont();
    for (unsigned column = source_->GetColumnCount(row); column-- > 0;) {
        const std::wstring text = source_->GetCellText(row, column);
        // A head's cells are all centred on the row, over each other.
        if (head)
            dc.DrawText(headFont_, color, text, kAlignCentre, GetSize().x / 2, y + height / 2);
        else
            dc.DrawText(font, color, text, kAlignTopLeft, ColumnOffset(column), y);
    }
}

}  // namespace UI
