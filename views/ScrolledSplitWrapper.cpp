#include "views/ScrolledSplitWrapper.h"

#include "ui/Grid.h"
#include "ui/ScrollBar.h"
#include "ui/WindowManager.h"

#include <algorithm>
#include <cmath>

UI::Handle<ScrolledSplitWrapper> ScrolledSplitWrapper::Create(const UI::AllocationInfo& alloc)
{
    return UI::MakeHandle<ScrolledSplitWrapper>(alloc);
}

ScrolledSplitWrapper::ScrolledSplitWrapper(const UI::AllocationInfo& alloc)
    : UI::Container(alloc),
      scrollBar_(UI::ScrollBarVertical::Create(alloc, 0, 0, GetSize().y)),
      grid_(UI::Grid::Create(alloc))
{
    AddChild(grid_);
    grid_->SetOuterPosition(0, 0);
    grid_->PreferredSizeCallback = [this](float, float) { Relayout(false); };
    AddChild(scrollBar_);
    scrollBar_->PositionCallback = [this](float position) { Scroll(position); };
    scrollBar_->SetVisible(false);
    SetClipChildren(true);
}

ScrolledSplitWrapper::~ScrolledSplitWrapper()
{
    grid_->PreferredSizeCallback = nullptr;
    scrollBar_->PositionCallback = nullptr;
    tick_.reset();
}

void ScrolledSplitWrapper::Scroll(float position)
{
    grid_->SetOuterPosition(0, -std::floor(position + 0.5f));
}

// Requests accumulate: the next one starts from where the bar is heading, not from where its
// glide has got to, so quick wheel notches and auto-scroll keep their full distance. A target
// the bar already heads for is not given again, which would restart its glide every frame.
void ScrolledSplitWrapper::ScrollToward(float target)
{
    const UI::ScrollBarVertical& bar = *scrollBar_;
    const float end = std::max(bar.GetContentSize() - bar.GetPageSize(), 0.0f);
    if (std::clamp(target, 0.0f, end) == bar.GetTarget()) return;
    scrollBar_->ScrollTo(false, true, target);
}

void ScrolledSplitWrapper::Relayout(bool keep)
{
    const UI::Vec2 size = GetSize();
    grid_->SetSnap(keep);
    const float content =
        grid_->GetPreferredSize().y + grid_->GetBorderTop() + grid_->GetBorderBottom();
    grid_->SetOuterSize(size.x, std::max(content, size.y));
    grid_->SetSnap(true);

    const bool needed = content > size.y;
    scrollBar_->SetPageSize(true, size.y);
    scrollBar_->SetContentSize(true, content);
    if (needed == barNeeded_) return;
    barNeeded_ = needed;
    // Without anything to scroll the bar would only cover the charts' right edge.
    scrollBar_->SetVisible(needed);
    // A grid without charts has no divider there yet.
    if (grid_->GetColumnCount() > 0)
        grid_->SetSplitterWidth(UI::Grid::kColumns, 1, needed ? scrollBar_->GetOuterSize().x : 0);
}

void ScrolledSplitWrapper::SetAutoScroll(float speed)
{
    speed_ = speed;
    if (speed == 0) {
        tick_.reset();
        return;
    }
    if (tick_) return;
    if (UI::WindowManager* manager = GetWindowManager()) tick_ = manager->SubscribeTick(this);
}

void ScrolledSplitWrapper::EnsureVisible(unsigned index)
{
    const UI::Rect r = grid_->GetSplitterRect(UI::Grid::kRows, index);
    const float top = r.y + grid_->GetBorderTop();
    const float position = scrollBar_->GetPosition();
    const float height = GetSize().y;
    if (top - position + r.height > height) {
        ScrollToward(top + r.height - height);
    } else if (top - position < 0) {
        ScrollToward(top);
    }
}

bool ScrolledSplitWrapper::OnMouseWheel(int, float, float, int delta)
{
    ScrollToward(scrollBar_->GetTarget() - float(delta) * kWheelStep);
    return true;
}

void ScrolledSplitWrapper::OnTick(float seconds)
{
    ScrollToward(scrollBar_->GetTarget() + seconds * speed_);
}

std::pair<int, int> ScrolledSplitWrapper::GetRowsInView() const
{
    // The grid places its cells in this container, moved by its own position.
    const float top = -grid_->GetPosition().y;
    return grid_->GetRowsWithin(top, top + GetSize().y);
}

const std::vector<UI::Container*>* ScrolledSplitWrapper::GetChildrenToPaint()
{
    painted_.clear();
    painted_.push_back(grid_.Get());
    painted_.push_back(scrollBar_.Get());
    const auto [first, end] = GetRowsInView();
    const int columns = grid_->GetColumnCount();
    for (int row = first; row < end; ++row) {
        for (int column = 0; column < columns; ++column) {
            UI::Container* cell = grid_->GetCell(column, row);
            if (cell && cell->GetParent() == this) painted_.push_back(cell);
        }
    }
    return &painted_;
}

void ScrolledSplitWrapper::OnResized(float width, float height)
{
    scrollBar_->SetOuterPosition(width - scrollBar_->GetOuterSize().x, 0);
    scrollBar_->SetLength(height);
    Relayout(true);
}
