#pragma once
// A list view over rows it does not own: a window with a vertical scroll bar showing the rows
// of a data source, one or more text cells each, an optional icon, group heads whose groups
// collapse and expand (nested), a current row chosen by mouse or keyboard, rows that can be
// disabled, and rows dragged out as drag entities. Per row it keeps only a collapsed and an
// enabled bit; everything else is asked of the source when needed.
#include "ui/IListDataSource.h"
#include "ui/ScrollBar.h"
#include "ui/TextLayout.h"
#include "ui/Window.h"

#include <functional>
#include <string>
#include <vector>

namespace UI {

class Font;

class List : public Window, public IListDataSourceListener {
public:
    // The current row and the hover row when there is none.
    static constexpr unsigned kNoRow = unsigned(-1);
    // Group styles: a tree with indentation and guide lines, or flat rows under tall heads.
    static constexpr int kTreeStyle = 0;
    static constexpr int kFlatStyle = 1;

    // The source must outlive the list; null shows no rows.
    static Handle<List> Create(const AllocationInfo& alloc, IListDataSource* source, float x,
                               float y, float width, float height);
    List(const AllocationInfo& alloc, IListDataSource* source);

    // Rows past the last one are ignored (kNoRow clears it), as are rows whose enabled bit
    // is clear. The groups enclosing the row are expanded first.
    void SetCurrentRow(unsigned row, bool scrollIntoView);
    unsigned GetCurrentRow() const { return current_; }
    void SetGroupCollapsed(unsigned row, bool collapsed);
    // The collapsed bit (named apart from the source's IsGroupCollapsed, which an adapter
    // also has).
    bool IsCollapsed(unsigned row) const { return row < collapsed_.size() && collapsed_[row]; }
    // A disabled row cannot become the current row.
    void SetRowEnabled(unsigned row, bool enabled);
    bool IsRowEnabled(unsigned row) const { return row < enabled_.size() && enabled_[row]; }
    // The x offset of a column's text within its row; columns beyond the last set use it.
    void SetColumnWidth(unsigned column, float offset);
    void SetGroupStyle(int style);
    // The current row's font in the flat style; null is ignored.
    void SetGroupFont(Font* font);
    // The widest last cell text of all rows in the list's font.
    float GetMaxTextWidth();
    // On (the default): the current row is highlighted.
    void SetShowSelection(bool show) { showSelection_ = show; }
    bool GetShowSelection() const { return showSelection_; }
    IListDataSource* GetDataSource() const { return source_; }
    ScrollBarVertical* GetScrollBar() const { return scrollBar_.Get(); }
    unsigned GetHoverRow() const { return hover_; }
    unsigned GetVisibleRowCount() const { return visibleRows_; }

    // Geometry in content coordinates (0 at the top of the first row).
    float GetContentHeight();
    float RowHeight(unsigned row);
    // kHiddenRowTop for a row inside a collapsed group.
    float RowTop(unsigned row);
    // kNoRow above the first row and below the last.
    unsigned RowAtY(float y);
    static constexpr float kHiddenRowTop = 4294967296.0f;
    // The row under a client point and whether the point is on its group mark.
    unsigned HitTestRow(float x, float y, bool* onMark);

    // The scroll bar's target, and an animated move there.
    float GetScrollPosition() const { return scrollBar_->GetTarget(); }
    void ScrollTo(float position);

    bool OnMouseDown(int region, int button, int clicks, float x, float y) override;
    void OnMouseUp(int region, int button, bool cancelled, float x, float y) override;
    bool OnMouseMove(int region, float x, float y) override;
    bool OnMouseWheel(int region, float x, float y, int delta) override;
    void OnMouseLeave() override;
    bool OnKeyDown(int code, int modifiers) override;
    void OnResized(float width, float height) override;
    void OnPaint(DrawContext& dc) override;
    void OnFontChanged(Font* font) override;

    void OnRowChanged(unsigned row, int value) override;
    void OnRowsRemoved(unsigned start, unsigned count) override;
    void OnRowsInserted(unsigned start, unsigned count) override;

    // Called whenever the current row changes (also to kNoRow).
    std::function<void(unsigned row)> OnSelect;
    // Called on a left press on a row, disabled or not, but not on its group mark.
    std::function<void(unsigned row)> OnRowPressed;

protected:
    ~List() override;
    // Tells the source to forget the list and forgets the source.
    void DetachSource();

private:
    struct RowColors;
    struct OpenGroup {
        unsigned head;
        unsigned last;  // head + group size
    };

    unsigned RowCount() const { return source_ ? source_->GetRowCount() : 0; }
    unsigned GroupSize(unsigned row) const;
    // The next row of a walk over the visible rows.
    unsigned NextVisible(unsigned row) const;
    // kNoRow for a row outside every group.
    unsigned EnclosingGroup(unsigned row) const;
    // Innermost first.
    std::vector<unsigned> EnclosingGroups(unsigned row) const;
    bool IsHidden(unsigned row) const;
    // The outermost collapsed group enclosing the row, or the row itself.
    unsigned Adjusted(unsigned row) const;
    unsigned CountVisibleInGroup(unsigned group) const;
    void CountVisibleRows();
    void UpdateContentSize();
    void ApplyInitialCollapse(unsigned first, unsigned count);
    void MakeCurrent(unsigned row, bool scrollIntoView);
    void StartRowDrag();
    void CallRowCallback(const std::function<void(unsigned)>& callback, unsigned row);

    // Painting (ListPaint.cpp).
    void PaintRows(DrawContext& dc, const RowColors& colors, unsigned row,
                   std::vector<OpenGroup> groups, float y, bool texts);
    uint32_t RowColor(const RowColors& colors, unsigned row);
    void PaintTreeSprites(DrawContext& dc, const RowColors& colors, uint32_t color, unsigned row,
                          float y, const std::vector<OpenGroup>& groups);
    void PaintTreeTexts(DrawContext& dc, uint32_t color, unsigned row, float y, size_t depth);
    void PaintFlatTexts(DrawContext& dc, uint32_t color, unsigned row, float y);
    void PaintSelection(DrawContext& dc, const RowColors& colors, float y, float height,
                        float extent);
    void PaintIcon(DrawContext& dc, unsigned row, uint32_t color, float y);
    float ColumnOffset(unsigned column) const;
    float TextWidth(Font* font, const std::wstring& text);

    IListDataSource* source_;
    std::vector<float> columnOffsets_{1.0f};
    std::vector<bool> collapsed_;
    std::vector<bool> enabled_;
    unsigned visibleRows_ = 0;
    Handle<ScrollBarVertical> scrollBar_;
    int groupStyle_ = kTreeStyle;
    float indent_ = 0;
    unsigned current_ = kNoRow;
    unsigned hover_ = kNoRow;
    Font* headFont_;
    Font* currentFont_;
    int selectionSprite_;
    int barSprite_;
    int groupMarkSprite_;
    int plateSprite_;  // under the name of a row dragged out
    bool showSelection_ = true;
    bool pressed_ = false;
    TextLayout scratch_;  // for measuring
};

// One widget that is both a data source and the list showing it; its handle refers to the list
// part, which is destroyed (and detaches) before the source part.
template <class Source, class View> class ListAdapter : public Source, public View {
public:
    static Handle<ListAdapter> Create(const AllocationInfo& alloc, float x, float y, float width,
                                      float height)
    {
        Handle<ListAdapter> adapter = MakeHandle<ListAdapter>(alloc);
        adapter->SetPosition(x, y);
        adapter->SetSize(width, height);
        return adapter;
    }
    explicit ListAdapter(const AllocationInfo& alloc) : Source(), View(alloc, this) {}

protected:
    // Detaches while both parts are whole: a call from the list part's own destructor into its
    // sibling part would be undefined.
    ~ListAdapter() override { View::DetachSource(); }
};

}  // namespace UI
