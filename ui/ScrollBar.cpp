/*
 * Implements the shared scroll bar logic. A thumb and two arrow buttons are children of the bar
 * window, and the scroll position, page size and content size decide the thumb's length and place.
 * Arrow clicks and non-immediate ScrollTo calls start a glide: it subscribes to window-manager
 * ticks, and OnTick eases position_ from start_ to target_ and reports each change. Drags and
 * immediate scrolls set all three values at once. Every geometric step goes through AlongAxis,
 * OnAxis and Across, so the vertical and horizontal kinds differ only in AlongAxis, their length
 * methods and their sprites.
 */
#include "ui/ScrollBar.h"

#include "ui/SpriteAtlas.h"
#include "ui/WindowManager.h"

#include <algorithm>
#include <cmath>

namespace UI {

ScrollBarBase::ScrollBarBase(const AllocationInfo& alloc)
    : Window(alloc),
      thumb_(ImageButton::Create(alloc, nullptr, 0, 0)),
      firstArrow_(ImageButton::Create(alloc, nullptr, 0, 0)),
      secondArrow_(ImageButton::Create(alloc, nullptr, 0, 0))
{
    AddChild(thumb_);
    AddChild(firstArrow_);
    AddChild(secondArrow_);
    // Arrow clicks always glide, by step_ in content units; the Clamp inside AnimateTo keeps the
    // target in range.
    firstArrow_->ClickCallback = [this] { AnimateTo(position_ - step_); };
    secondArrow_->ClickCallback = [this] { AnimateTo(position_ + step_); };
    // The press point along the axis, in the thumb's own coordinates, becomes the grab offset;
    // DragTo ignores moves while it is -1, so a move without a press does nothing.
    thumb_->PressCallback = [this](float x, float y) { dragOffset_ = AlongAxis(x, y); };
    thumb_->ReleaseCallback = [this](float, float) { dragOffset_ = -1; };
    thumb_->MoveCallback = [this](float x, float y) { DragTo(x, y); };
    // Arrows start hidden, and GetTrackLength and UpdateThumb count them only after
    // SetArrowsVisible(true).
    firstArrow_->SetVisible(false);
    secondArrow_->SetVisible(false);
}

ScrollBarBase::~ScrollBarBase()
{
    // The buttons may outlive the bar for a moment (their release ends a pending press).
    for (ImageButton* button : {thumb_.Get(), firstArrow_.Get(), secondArrow_.Get()}) {
        button->ClickCallback = nullptr;
        button->PressCallback = nullptr;
        button->ReleaseCallback = nullptr;
        button->MoveCallback = nullptr;
    }
}

Vec2 ScrollBarBase::OnAxis(float along, float across) const
{
    return IsVertical() ? Vec2{across, along} : Vec2{along, across};
}

float ScrollBarBase::Clamp(float position) const
{
    // The inner min caps at the last page start and the outer max wins when content_ < page_, so a
    // bar that cannot scroll clamps to 0; e.g. content 400, page 100: 150 stays, 500 becomes 300,
    // -5 becomes 0.
    return std::max(0.0f, std::min(position, content_ - page_));
}

void ScrollBarBase::ScrollTo(bool immediate, bool notify, float position)
{
    // notify only matters for immediate moves: a glide reports on every tick that moves it.
    if (!immediate) return AnimateTo(position);
    const float old = position_;
    // Setting start_ and target_ as well halts a running glide: later ticks interpolate between
    // equal values and leave the position alone.
    position_ = start_ = target_ = Clamp(position);
    UpdateThumb();
    if (position_ != old && notify) Report();
}

void ScrollBarBase::AnimateTo(float position)
{
    // The glide restarts from wherever the position is now, so a new target during a glide does
    // not make the position jump.
    start_ = position_;
    target_ = Clamp(position);
    // Already at the target: no tick subscription is made.
    if (target_ == position_) return;
    if (!tick_) {
        WindowManager* manager = GetWindowManager();
        // Without a window manager the target is recorded, but the position does not move.
        if (!manager) return;
        tick_ = manager->SubscribeTick(this);
    }
    // Resetting elapsed_ gives every new target the full kAnimationSeconds.
    elapsed_ = 0;
}

void ScrollBarBase::OnTick(float seconds)
{
    elapsed_ += seconds;
    const float old = position_;
    // The last tick lands exactly on target_ and drops the subscription, so the ticks stop.
    if (elapsed_ >= kAnimationSeconds) {
        tick_.reset();
        elapsed_ = 0;
        position_ = target_;
    } else {
        const float u = elapsed_ / kAnimationSeconds;
        // The ease-out curve 2u - u^2 starts fast and reaches slope 0 at u = 1; e.g. halfway in
        // time (0.075 s, u = 0.5) the position has covered 0.75 of the distance.
        position_ = start_ + (target_ - start_) * (2 * u - u * u);
    }
    // Ticks that do not move the position neither move the thumb nor report.
    if (position_ == old) return;
    UpdateThumb();
    Report();
}

void ScrollBarBase::Report()
{
    if (!PositionCallback) return;
    const auto callback = PositionCallback;  // may destroy the bar
    callback(position_);
}

void ScrollBarBase::SetPageSize(bool notify, float size)
{
    if (size == page_) return;
    page_ = size;
    ApplySizes(notify);
}

void ScrollBarBase::SetContentSize(bool notify, float size)
{
    if (size == content_) return;
    content_ = size;
    ApplySizes(notify);
}

void ScrollBarBase::ApplySizes(bool notify)
{
    // Visibility comes first, then a glide back to 0 when nothing is left to scroll, then the
    // background frame, which depends on the new sizes.
    ApplyVisibilityRule();
    if (page_ >= content_) ScrollTo(false, notify, 0);
    UpdateBackgroundFrame();
    // A target beyond the new last page start glides back into range; otherwise only the thumb is
    // resized and moved.
    if (target_ > content_ - page_)
        ScrollTo(false, notify, target_);
    else
        UpdateThumb();
}

void ScrollBarBase::ApplyVisibilityRule()
{
    const bool scrollable = page_ < content_;
    thumb_->SetVisible(scrollable);
    firstArrow_->SetEnabled(scrollable);
    secondArrow_->SetEnabled(scrollable);
}

void ScrollBarBase::UpdateState()
{
    ApplyVisibilityRule();
    UpdateBackgroundFrame();
}

void ScrollBarBase::UpdateBackgroundFrame()
{
    SetBackgroundFrame(IsEnabledInTree());
}

void ScrollBarBase::SetBackgroundFrame(bool looksEnabled)
{
    // The background has frames 0 to 3: +1 when nothing can scroll and +2 when disabled; e.g. a
    // disabled bar with content 50 and page 80 takes frame 3.
    const int frame = (content_ <= page_ ? 1 : 0) + (looksEnabled ? 0 : 2);
    SetSprite(0, frame, kBackgroundLayer | kBorderLayer | kSetFrame);
}

void ScrollBarBase::OnEnabledChanged(bool state, bool)
{
    SetBackgroundFrame(LooksEnabled(state));
}

void ScrollBarBase::SetArrowsVisible(bool visible)
{
    arrows_ = visible;
    firstArrow_->SetVisible(visible);
    secondArrow_->SetVisible(visible);
    // Retargeting to the current position stops a running glide where it is, without moving the
    // position or reporting.
    AnimateTo(position_);
    UpdateThumb();  // the track has changed
}

void ScrollBarBase::SetPartSprites(const char* thumb, const char* firstArrow,
                                   const char* secondArrow)
{
    const SpriteAtlas& atlas = GetSpriteAtlas();
    thumb_->SetSprite(atlas.Find(thumb), 0, kAllFromSprite);
    firstArrow_->SetSprite(atlas.Find(firstArrow), 0, kAllFromSprite);
    secondArrow_->SetSprite(atlas.Find(secondArrow), 0, kAllFromSprite);
    // The arrows are usually wider than the track: centred, they line up with the bar.
    for (ImageButton* button : {thumb_.Get(), firstArrow_.Get(), secondArrow_.Get()}) {
        const Vec2 p = button->GetPosition();
        // Half-up rounded centring across the bar; e.g. a bar 12 across and an arrow 16 across
        // give floor(-2 + 0.5) = -2, so the arrow overhangs 2 on each side.
        const float across =
            std::floor((Across(GetSize()) - Across(button->GetSize())) * 0.5f + 0.5f);
        const Vec2 at = OnAxis(AlongAxis(p.x, p.y), across);
        button->SetPosition(at.x, at.y);
    }
    UpdateThumb();
}

float ScrollBarBase::GetTrackLength() const
{
    const float length = AlongAxis(GetSize().x, GetSize().y);
    if (!arrows_) return length;
    return length - LengthOf(*firstArrow_) - LengthOf(*secondArrow_);
}

void ScrollBarBase::OnResized(float width, float height)
{
    const Vec2 second = secondArrow_->GetPosition();
    // The second arrow is pinned to the far end of the new length, and the first arrow is not
    // moved.
    const Vec2 far = OnAxis(AlongAxis(width, height) - LengthOf(*secondArrow_), Across(second));
    secondArrow_->SetPosition(far.x, far.y);
    // The position is re-clamped without a callback, and start_ and target_ follow, so any glide
    // stops there.
    position_ = start_ = target_ = Clamp(position_);
    UpdateThumb();
}

void ScrollBarBase::UpdateThumb()
{
    // a is 1 with arrows and 0 without, which drops their lengths from the sums below.
    const float a = arrows_ ? 1.0f : 0.0f;
    const float length = AlongAxis(GetSize().x, GetSize().y);
    const float firstLength = LengthOf(*firstArrow_);
    const float arrowsLength = a * (firstLength + LengthOf(*secondArrow_));
    const float range = content_ - page_;
    // A hidden thumb (page >= content) is still placed, at the start.
    const float f = range > 0 ? Clamp(position_) / range : 0.0f;
    const float share = content_ > 0 ? page_ / content_ : 1.0f;
    // The thumb length is the track length times the visible share, rounded, and never below
    // minThumbLength_.
    const float thumbLength =
        std::max(minThumbLength_, std::floor((length - arrowsLength) * share + 0.5f));
    const Vec2 size = OnAxis(thumbLength, Across(thumb_->GetSize()));
    thumb_->SetSize(size.x, size.y);
    // Worked example: length 100, arrows 16 each, content 400, page 100, position 150 give track
    // 68, share 0.25, thumb 17, f 0.5 and offset floor(51 * 0.5 + 16 + 0.5) = 42.
    const float offset =
        std::floor((length - thumbLength - arrowsLength) * f + a * firstLength + 0.5f);
    const Vec2 at = OnAxis(offset, Across(thumb_->GetPosition()));
    thumb_->SetPosition(at.x, at.y);
}

void ScrollBarBase::DragTo(float x, float y)
{
    if (dragOffset_ < 0) return;
    const Vec2 thumb = thumb_->GetPosition();
    // The pointer in bar coordinates minus the grab offset is where the thumb's leading edge
    // belongs; taking off the first arrow gives its distance into the track.
    float d = AlongAxis(x + thumb.x, y + thumb.y) - dragOffset_;
    if (arrows_) d -= LengthOf(*firstArrow_);
    // A thumb that fills its track has nowhere to go (and would divide by zero).
    const float free = GetTrackLength() - LengthOf(*thumb_);
    if (free <= 0) return;
    // The free track maps linearly onto [0, content - page]; e.g. d = 25.5 of a free 51 gives 150
    // of a range of 300. A drag bypasses the glide and reports every move, even an unchanged
    // position.
    position_ = start_ = target_ = Clamp(d / free * (content_ - page_));
    UpdateThumb();
    Report();
}

Handle<ScrollBarVertical> ScrollBarVertical::Create(const AllocationInfo& alloc, float x, float y,
                                                    float length)
{
    Handle<ScrollBarVertical> bar = MakeHandle<ScrollBarVertical>(alloc);
    bar->SetPosition(x, y);
    bar->SetLength(length);
    return bar;
}

ScrollBarVertical::ScrollBarVertical(const AllocationInfo& alloc) : ScrollBarBase(alloc)
{
    // The background first: the thumb is centred in the client area it gives.
    SetSprite(GetSpriteAtlas().Find("ui/scroll_back_vert"), 0, kAllFromSprite);
    SetPartSprites("ui/scroll_vert", "ui/scroll_up", "ui/scroll_down");
}

void ScrollBarVertical::SetLength(float length)
{
    // The client width plus the left and right borders keeps the outer thickness, while length
    // sets the whole outer height, borders included.
    SetOuterSize(GetSize().x + GetBorderLeft() + GetBorderRight(), length);
}

float ScrollBarVertical::GetLength() const
{
    // The inverse of SetLength: the client height plus the top and bottom borders.
    return GetSize().y + GetBorderTop() + GetBorderBottom();
}

Handle<ScrollBarHorizontal> ScrollBarHorizontal::Create(const AllocationInfo& alloc, float x,
                                                        float y, float length)
{
    Handle<ScrollBarHorizontal> bar = MakeHandle<ScrollBarHorizontal>(alloc);
    bar->SetPosition(x, y);
    bar->SetLength(length);
    return bar;
}

ScrollBarHorizontal::ScrollBarHorizontal(const AllocationInfo& alloc) : ScrollBarBase(alloc)
{
    SetSprite(GetSpriteAtlas().Find("ui/scroll_back_hor"), 0, kAllFromSprite);
    SetPartSprites("ui/scroll_hor", "ui/scroll_left", "ui/scroll_right");
}

void ScrollBarHorizontal::SetLength(float length)
{
    // Mirrors the vertical kind: the outer height is kept and length sets the outer width.
    SetOuterSize(length, GetSize().y + GetBorderTop() + GetBorderBottom());
}

float ScrollBarHorizontal::GetLength() const
{
    return GetSize().x + GetBorderLeft() + GetBorderRight();
}

}  // namespace UI
