#pragma once
// The scrolling frame of the main window's chart column: a UI::Grid (one chart per row, with
// draggable dividers) and a vertical scroll bar on the right edge. When the grid wants more
// height than the frame has, the frame scrolls it: by the bar, by the mouse wheel (50 pixels a
// notch), at a constant auto-scroll speed (while a metric is dragged near an edge), or so that
// a given row divider comes into view. The grid's cells are added to the wrapper (the grid's
// parent), which the grid lays them out in: the grid, the bar and the cells are its children,
// and only the cells in view are painted.
#include "ui/Container.h"

#include <memory>
#include <utility>
#include <vector>

namespace UI {
class Grid;
class ScrollBarVertical;
class TickSubscription;
}  // namespace UI

class ScrolledSplitWrapper : public UI::Container {
public:
    static constexpr float kWheelStep = 50;

    static UI::Handle<ScrolledSplitWrapper> Create(const UI::AllocationInfo& alloc);
    explicit ScrolledSplitWrapper(const UI::AllocationInfo& alloc);

    // The column; its owner inserts and removes rows directly.
    UI::Grid& GetGrid() const { return *grid_; }
    UI::ScrollBarVertical& GetScrollBar() const { return *scrollBar_; }

    // Pixels per second, negative upwards; 0 stops.
    void SetAutoScroll(float speed);
    float GetAutoScroll() const { return speed_; }
    bool IsAutoScrolling() const { return tick_ != nullptr; }
    // Scrolls so that row divider index (0 above the first row) is in view.
    void EnsureVisible(unsigned index);

    // The grid's rows [first, end) of which some part is in view.
    std::pair<int, int> GetRowsInView() const;

    bool OnMouseWheel(int region, float x, float y, int delta) override;
    void OnResized(float width, float height) override;
    void OnTick(float seconds) override;
    // The grid, the bar and the cells of the rows in view: the rest of a long column is not
    // visited at all.
    const std::vector<UI::Container*>* GetChildrenToPaint() override;

protected:
    ~ScrolledSplitWrapper() override;

private:
    void Relayout(bool keep);
    void Scroll(float position);
    void ScrollToward(float target);

    std::unique_ptr<UI::TickSubscription> tick_;  // only while auto-scrolling
    UI::Handle<UI::ScrollBarVertical> scrollBar_;
    UI::Handle<UI::Grid> grid_;
    float speed_ = 0;
    bool barNeeded_ = false;
    std::vector<UI::Container*> painted_;  // scratch of GetChildrenToPaint
};
