/*
 * Two RangeThumb buttons pass their pointer events through std::function handlers that RangeSlider
 * binds to its own methods. All selection logic therefore lives in the slider, and each thumb
 * holds only its step, its label text and where its hot spot sits. UpdateGeometry reserves the
 * thumbs' widths at both ends of the track and spreads the steps evenly over the rest. A drag
 * moves a thumb freely and updates its step live; after a release, a track click or a
 * non-immediate selection, OnTick glides each hot spot exponentially onto its step.
 * SelectionCallback runs through Report, and code that goes on after Report first checks a weak
 * handle to the slider.
 */
#include "ui/RangeSlider.h"

#include "ui/ColorTable.h"
#include "ui/DrawContext.h"
#include "ui/Font.h"
#include "ui/FontRegistry.h"
#include "ui/SpriteAtlas.h"
#include "ui/WindowManager.h"

#include <algorithm>
#include <cmath>

namespace UI {

Handle<RangeThumb> RangeThumb::Create(const AllocationInfo& alloc, int side)
{
    return MakeHandle<RangeThumb>(alloc, side);
}

RangeThumb::RangeThumb(const AllocationInfo& alloc, int side)
    : Button(alloc),
      labelFont_(GetFontRegistry().Find(kLabelFontName)),
      side_(side)
{
    // The label font is the desktop program's: without it the thumb shows no label.
    if (labelFont_) {
        // Each thumb starts as wide as "Fixed", so the left one can show that text while the pair
        // is fixed.
        labelWidth_ = labelFont_->LayoutText(kFixedLabel).width;
        SetFont(labelFont_);
    }
    SetSprite(GetSpriteAtlas().Find(side == 0 ? "ui/lthumb" : "ui/rthumb"), 0, kAllFromSprite);
    // Without a label font labelWidth_ stays 0, and the thumb is 2 pixels wide.
    SetSize(std::floor(2 + labelWidth_), GetSize().y);
    SetAlignment(side == 0 ? kAlignMiddleLeft : kAlignMiddleRight);
}

void RangeThumb::SetLabels(const std::wstring* labels, size_t count)
{
    // Only the pointer is kept; the slider passes its own labels_ copy and clears the pointer in
    // its destructor.
    labels_ = labels;
    labelCount_ = count;
    // Null labels keep the current width.
    if (!labels) return;
    if (labelFont_) {
        labelWidth_ = labelFont_->LayoutText(kFixedLabel).width;
        for (size_t i = 0; i < count; ++i)
            labelWidth_ = std::max(labelWidth_, labelFont_->LayoutText(labels[i]).width);
    }
    SetSize(std::floor(labelWidth_ + 2), GetSize().y);
}

void RangeThumb::SetStepIndex(size_t index)
{
    stepIndex_ = index;
    // A fixed left thumb still stores the step but keeps showing "Fixed"; SetFixed(false) calls
    // this again to put the label back.
    if (side_ == 0 && fixed_) return;
    // Step 2 with the labels {"low", "mid", "high"} shows "high"; without labels, or past the last
    // label, it shows "2".
    SetText(labels_ && index < labelCount_ ? labels_[index] : std::to_wstring(index));
}

void RangeThumb::PlaceAt(float x)
{
    hotSpotX_ = x;
    // The outer rectangle is placed so that the hot spot lands on (x, baseY_), floored to whole
    // pixels, while hotSpotX_ keeps the unrounded x that gliding and the togetherness test use.
    SetOuterPosition(std::floor(x - hotSpotOffset_.x), std::floor(baseY_ - hotSpotOffset_.y));
}

// The hot spot follows the width, so that a thumb widened for its labels still points at
// its step.
void RangeThumb::OnResized(float width, float height)
{
    hotSpotOffset_.y = (height + GetBorderTop() + GetBorderBottom()) * 0.5f;
    // Left thumb: the middle of its right border column, measured from its outer left edge. Right
    // thumb: the middle of its left border column. With width 30 and borders of 4, the left offset
    // is 30 + 8 - 2 = 36.
    hotSpotOffset_.x = side_ == 0
                           ? width + GetBorderLeft() + GetBorderRight() - 0.5f * GetBorderRight()
                           : 0.5f * GetBorderLeft();
}

bool RangeThumb::IsEdge(int region) const
{
    // region % 3 picks the column: 2, the right one, for the left thumb, and 0, the left one, for
    // the right thumb.
    return region != kOutside && region % 3 == (side_ == 0 ? 2 : 0);
}

int RangeThumb::GetCursor(float, float)
{
    return 1;
}

void RangeThumb::OnStateChanged(State state)
{
    Button::OnStateChanged(state);
    if (StateHandler) StateHandler(state);
}

bool RangeThumb::OnMouseMove(int region, float x, float y)
{
    onEdge_ = IsEdge(region);
    const WeakHandle self(this);
    // The weak handle lets the thumb skip its base handling if the slider code run by the handler
    // destroyed it.
    if (MoveHandler) MoveHandler(x, y, onEdge_ ? kThumbEdge : kThumbBody);
    if (!self.Get()) return true;
    return Button::OnMouseMove(region, x, y);
}

void RangeThumb::OnMouseLeave()
{
    onEdge_ = false;
    const WeakHandle self(this);
    Button::OnMouseLeave();
    if (self.Get() && LeaveHandler) LeaveHandler();
}

bool RangeThumb::OnMouseDown(int region, int button, int clicks, float x, float y)
{
    const WeakHandle self(this);
    if (button == 1) {
        // A body press starts a drag. On the edge a double click goes to DoubleClickHandler
        // instead, and a single click starts a drag of the edge.
        if (!IsEdge(region)) {
            if (PressHandler) PressHandler(x, y, kThumbBody);
        } else if (clicks == 2) {
            if (DoubleClickHandler) DoubleClickHandler();
        } else if (PressHandler) {
            PressHandler(x, y, kThumbEdge);
        }
    }
    if (!self.Get()) return true;
    return Button::OnMouseDown(region, button, clicks, x, y);
}

void RangeThumb::OnMouseUp(int region, int button, bool cancelled, float x, float y)
{
    const WeakHandle self(this);
    if (button == 1 && ReleaseHandler)
        ReleaseHandler(x, y, IsEdge(region) ? kThumbEdge : kThumbBody);
    if (self.Get()) Button::OnMouseUp(region, button, cancelled, x, y);
}

void RangeThumb::OnPaint(DrawContext& dc)
{
    // Without the label font only the plain window is painted, so no label text appears.
    if (labelFont_)
        Button::OnPaint(dc);
    else
        Window::OnPaint(dc);
}

Handle<RangeSlider> RangeSlider::Create(const AllocationInfo& alloc, const std::wstring& caption,
                                        float x, float y, float width, float height)
{
    Handle<RangeSlider> slider = MakeHandle<RangeSlider>(alloc);
    slider->SetPosition(x, y);
    slider->SetOuterSize(width, height);
    slider->SetText(caption);
    return slider;
}

RangeSlider::RangeSlider(const AllocationInfo& alloc)
    : Window(alloc),
      left_(RangeThumb::Create(alloc, 0)),
      right_(RangeThumb::Create(alloc, 1)),
      barSprite_(GetSpriteAtlas().Find("ui/bar")),
      trackSprite_(GetSpriteAtlas().Find("ui/slider")),
      leftShadowSprite_(GetSpriteAtlas().Find("ui/lthumb_shadow")),
      rightShadowSprite_(GetSpriteAtlas().Find("ui/rthumb_shadow"))
{
    AddChild(left_);
    AddChild(right_);
    BindHandlers(*left_);
    BindHandlers(*right_);
    // noLabels_ starts true, so both thumbs stay hidden until SetLabels gives at least one label.
    left_->SetVisible(!noLabels_);
    right_->SetVisible(!noLabels_);
    SetOuterSize(100, 11);
    UpdateGeometry();
    // Both thumbs already hold step 0, so nothing moves, but immediate still runs the fixed check,
    // and the slider starts fixed.
    SetSelection(0, 0, true, false);
}

RangeSlider::~RangeSlider()
{
    // A thumb may outlive the slider for a moment (the window manager ends its press).
    for (RangeThumb* thumb : {left_.Get(), right_.Get()}) {
        thumb->PressHandler = nullptr;
        thumb->ReleaseHandler = nullptr;
        thumb->MoveHandler = nullptr;
        thumb->LeaveHandler = nullptr;
        thumb->DoubleClickHandler = nullptr;
        thumb->StateHandler = nullptr;
        thumb->SetLabels(nullptr, 0);
    }
}

void RangeSlider::BindHandlers(RangeThumb& thumb)
{
    // Decided once: each lambda forwards to the left or right method by the side captured here.
    const bool isLeft = &thumb == left_.Get();
    using Region = ThumbRegion;
    thumb.PressHandler = [this, isLeft](float x, float y, Region r) {
        isLeft ? OnLeftThumbPress(x, y, r) : OnRightThumbPress(x, y, r);
    };
    thumb.MoveHandler = [this, isLeft](float x, float y, Region r) {
        isLeft ? OnLeftThumbMove(x, y, r) : OnRightThumbMove(x, y, r);
    };
    thumb.ReleaseHandler = [this, isLeft](float x, float y, Region r) {
        isLeft ? OnLeftThumbRelease(x, y, r) : OnRightThumbRelease(x, y, r);
    };
    thumb.LeaveHandler = [this, isLeft] { isLeft ? OnLeftThumbLeave() : OnRightThumbLeave(); };
    thumb.DoubleClickHandler = [this, isLeft] {
        isLeft ? OnLeftThumbDoubleClick() : OnRightThumbDoubleClick();
    };
    thumb.StateHandler = [this, isLeft](ButtonBase::State s) {
        isLeft ? OnLeftThumbStateChanged(s) : OnRightThumbStateChanged(s);
    };
}

RangeThumb& RangeSlider::Other(const RangeThumb& thumb) const
{
    return &thumb == left_.Get() ? *right_ : *left_;
}

size_t& RangeSlider::StartStep(const RangeThumb& thumb)
{
    // Returns the field itself, so ThumbPress can write the start step of whichever thumb is
    // pressed.
    return &thumb == left_.Get() ? leftStartStep_ : rightStartStep_;
}

float RangeSlider::GetStepX(size_t step) const
{
    // With no steps both thumbs aim at the middle between trackLeft_ and the right margin:
    // trackLeft_ 20, width 100 and margin 20 give 50.
    if (stepCount_ == 0) return trackLeft_ + (GetSize().x - rightMargin_ - trackLeft_) * 0.5f;
    return trackLeft_ + float(step) * stepWidth_;
}

size_t RangeSlider::StepAt(float x) const
{
    // A track too short for its steps puts every point on step 0.
    if (stepCount_ == 0 || !(stepWidth_ > 0)) return 0;
    // Adding a half and truncating rounds to the nearest step: with trackLeft_ 20 and stepWidth_
    // 20, x = 49 gives 1.95, step 1, and x = 51 gives 2.05, step 2; the result is then clamped to
    // 0..stepCount_.
    const float step = std::trunc((x - trackLeft_) / stepWidth_ + 0.5f);
    if (step <= 0) return 0;
    return std::min(size_t(step), stepCount_);
}

bool RangeSlider::AreThumbsTogether() const
{
    return std::fabs(left_->GetHotSpotX() - right_->GetHotSpotX()) < 0.1f;
}

float RangeSlider::GetThumbDistance() const
{
    return right_->GetHotSpotX() - left_->GetHotSpotX();
}

void RangeSlider::UpdateGeometry()
{
    const Vec2 leftSize = left_->GetSize(), rightSize = right_->GetSize();
    // Step 0 is where the left thumb's hot spot falls when its outer rectangle starts at the
    // track's left end, matching the thumb's own hot spot offset.
    trackLeft_ = track_.x + leftSize.x + left_->GetBorderLeft() + left_->GetBorderRight() -
                 0.5f * left_->GetBorderRight();
    // The right thumb keeps the part of its outer width that lies right of its hot spot.
    rightMargin_ = rightSize.x + right_->GetBorderLeft() + right_->GetBorderRight() -
                   0.5f * right_->GetBorderLeft();
    // The rest of the track is split evenly: width 100, trackLeft_ 20, margin 20 and 3 steps give
    // stepWidth_ 20, with steps at 20, 40, 60 and 80.
    stepWidth_ =
        stepCount_ > 0 ? (track_.width - trackLeft_ - rightMargin_) / float(stepCount_) : 0.0f;
}

void RangeSlider::OnResized(float width, float height)
{
    // The top half holds the track and the bottom half the caption; height 11 gives two rows of 5.
    const float half = std::floor(height * 0.5f);
    track_ = {0, 0, std::floor(width), half};
    caption_ = {0, half, std::floor(width), half};
    UpdateGeometry();
    const float baseY = track_.y + 0.5f * track_.height;
    for (RangeThumb* thumb : {left_.Get(), right_.Get()}) {
        thumb->SetBaseY(baseY);
        // Each thumb keeps its hot spot x and moves only onto the new base line; the glide started
        // below carries it to the new step position.
        thumb->PlaceAt(thumb->GetHotSpotX());
    }
    // The steps are unchanged, so nothing is placed here; the call only rechecks the fixed state.
    SetSelection(int(left_->GetStepIndex()), int(right_->GetStepIndex()), true, false);
    // Animation is set directly, and the tick subscription is made only once, on the first resize
    // that reaches a window manager.
    if (animating_) return;
    animating_ = true;
    if (!tick_)
        if (WindowManager* manager = GetWindowManager()) tick_ = manager->SubscribeTick(this);
}

void RangeSlider::SetLabels(size_t count, const std::wstring* labels)
{
    // No labels hide the thumbs and drop the steps without touching the geometry.
    noLabels_ = count == 0;
    left_->SetVisible(count > 0);
    right_->SetVisible(count > 0);
    if (count == 0) {
        stepCount_ = 0;
        return;
    }
    if (labels) {
        // The slider keeps its own copy, so the thumbs' label pointers do not depend on the
        // caller's array.
        labels_.assign(labels, labels + count);
        left_->SetLabels(labels_.data(), count);
        right_->SetLabels(labels_.data(), count);
    } else {
        labels_.clear();
        left_->SetLabels(nullptr, 0);
        right_->SetLabels(nullptr, 0);
    }
    // count labels give count - 1 steps; with a single label both thumbs are disabled.
    stepCount_ = count - 1;
    left_->SetEnabled(count != 1);
    right_->SetEnabled(stepCount_ != 0);
    // Clamps the selection into the new range. SetSelection skips unchanged steps, so the next two
    // calls refresh the label text.
    SetSelection(int(std::min(stepCount_, left_->GetStepIndex())),
                 int(std::min(stepCount_, right_->GetStepIndex())), true, false);
    left_->SetStepIndex(left_->GetStepIndex());
    right_->SetStepIndex(right_->GetStepIndex());
    // The thumb widths may have changed with the labels, so the geometry is recomputed and the
    // thumbs glide to their steps.
    OnResized(GetSize().x, GetSize().y);
}

void RangeSlider::SetSelection(int low, int high, bool immediate, bool notify)
{
    bool changed = false;
    const int steps[2] = {low, high};
    RangeThumb* thumbs[2] = {left_.Get(), right_.Get()};
    for (int i = 0; i < 2; ++i) {
        // Negative steps and steps already held neither move a thumb nor count as a change.
        if (steps[i] < 0 || size_t(steps[i]) == thumbs[i]->GetStepIndex()) continue;
        thumbs[i]->SetStepIndex(size_t(steps[i]));
        changed = true;
        if (immediate)
            thumbs[i]->PlaceAt(GetStepX(std::min(size_t(steps[i]), stepCount_)));
        else
            SetAnimating(true);
    }
    // An equal pair of steps fixes the slider, and an unequal pair unfixes it.
    if (changed || immediate) {
        const bool together = left_->GetStepIndex() == right_->GetStepIndex();
        if (together != fixed_) SetFixed(together);
    }
    if (notify && changed) Report();
}

void RangeSlider::Report()
{
    if (!SelectionCallback) return;
    const auto callback = SelectionCallback;  // may destroy the slider
    callback(left_->GetStepIndex(), right_->GetStepIndex());
}

void RangeSlider::SetFixed(bool fixed)
{
    // The thumb's flag is changed before SetStepIndex runs, so unfixing restores the left label
    // instead of returning early.
    fixed_ = fixed;
    for (RangeThumb* thumb : {left_.Get(), right_.Get()}) {
        if (thumb->fixed_ == fixed) continue;
        thumb->fixed_ = fixed;
        if (thumb == left_.Get()) {
            if (fixed)
                thumb->SetText(RangeThumb::kFixedLabel);
            else
                thumb->SetStepIndex(thumb->GetStepIndex());
        }
        // Re-running the state handling lets ThumbStateChanged resync the other thumb's hover
        // state for the new mode.
        thumb->OnStateChanged(thumb->GetState());
    }
}

void RangeSlider::SetAnimating(bool animating)
{
    if (animating == animating_) return;
    animating_ = animating;
    // Turning animation off keeps the subscription, which is made only once.
    if (!animating || tick_) return;
    if (WindowManager* manager = GetWindowManager()) tick_ = manager->SubscribeTick(this);
}

void RangeSlider::OnTick(float seconds)
{
    // No gliding during a drag, so the dragged thumb follows the pointer alone.
    if (dragging_) return;
    // Each tick keeps the fraction k of the gap to the target: at 60 ticks a second k =
    // exp(-20/60) ≈ 0.72, so about 28% of the gap closes per tick.
    const float k = std::exp(-kGlideRate * seconds);
    bool settled = true;
    for (RangeThumb* thumb : {left_.Get(), right_.Get()}) {
        const float target = GetStepX(std::min(thumb->GetStepIndex(), stepCount_));
        const float before = target - thumb->GetHotSpotX();
        thumb->PlaceAt(target - k * before);
        // Settled means both thumbs were within 0.01 px of their targets before this tick.
        settled = settled && std::fabs(before) < 0.01f;
    }
    if (AreThumbsTogether() && !fixed_) SetFixed(true);
    if (settled) SetAnimating(false);
}

void RangeSlider::ThumbPress(RangeThumb& thumb, float x, ThumbRegion region)
{
    // Presses during a glide are ignored, so no drag starts, and the following release sees
    // dragging_ false.
    if (animating_) return;
    // Grabbing the body of a fixed pair pulls the thumbs apart; the edge moves both.
    if (fixed_ && region == kThumbBody) SetFixed(false);
    grabX_ = x;
    dragging_ = true;
    // Remembered so the release can tell whether this thumb's step changed.
    StartStep(thumb) = thumb.GetStepIndex();
}

void RangeSlider::ThumbMove(RangeThumb& thumb, float x, ThumbRegion region)
{
    AddChild(&thumb);  // painted last, hit first
    RangeThumb& other = Other(thumb);
    // While fixed, the other thumb mirrors this one's state over the edge and returns to normal
    // over the body.
    if (fixed_) other.SetState(region == kThumbEdge ? thumb.GetState() : ButtonBase::kNormal);
    if (!dragging_) return;
    // Shifts the hot spot by how far the pointer now is from the grab point, then clamps it
    // between the first and last step; the step index snaps to the nearest step while the thumb
    // itself moves freely.
    float p = x + thumb.GetHotSpotX() - grabX_;
    p = std::max(GetStepX(0), std::min(p, GetStepX(stepCount_)));
    thumb.PlaceAt(p);
    thumb.SetStepIndex(StepAt(p));
    // A dragged thumb pushes the other one along.
    if (fixed_ || right_->GetHotSpotX() < left_->GetHotSpotX()) {
        other.PlaceAt(p);
        other.SetStepIndex(thumb.GetStepIndex());
    }
}

void RangeSlider::ThumbRelease(RangeThumb& thumb)
{
    // A drag that ends with the hot spots within 0.1 px fixes the pair.
    if (dragging_ && AreThumbsTogether() && !fixed_) SetFixed(true);
    dragging_ = false;
    // Only a drag that changed this thumb's step since the press is reported, and the release that
    // ends a double click is not.
    if (SelectionCallback && thumb.GetStepIndex() != StartStep(thumb) && !doubleClick_) {
        // While a glide runs, this release reports nothing and starts no animation.
        if (animating_) {
            doubleClick_ = false;
            return;
        }
        const WeakHandle self(this);
        Report();
        if (!self.Get()) return;
    }
    doubleClick_ = false;
    // The glide snaps the freely placed thumb onto its step.
    if (!animating_) SetAnimating(true);
}

void RangeSlider::ThumbDoubleClick(RangeThumb& thumb)
{
    if (animating_) return;
    // Marks the release of this second click, so ThumbRelease does not report it again.
    doubleClick_ = true;
    // An unfixed pair gathers on the clicked thumb's step; a fixed pair splits to the first and
    // the last step.
    if (!fixed_) {
        const int step = int(thumb.GetStepIndex());
        SetSelection(step, step, false, true);
        return;
    }
    SetFixed(false);
    bool changed = false;
    const size_t ends[2] = {0, stepCount_};
    RangeThumb* thumbs[2] = {left_.Get(), right_.Get()};
    for (int i = 0; i < 2; ++i) {
        if (thumbs[i]->GetStepIndex() == ends[i]) continue;
        thumbs[i]->SetStepIndex(ends[i]);
        SetAnimating(true);
        changed = true;
    }
    if (changed) Report();
}

void RangeSlider::ThumbStateChanged(RangeThumb& thumb, ButtonBase::State state)
{
    // Only hover on the edge is shared: in a fixed pair the other thumb takes the same state,
    // otherwise it is reset to normal.
    if (thumb.IsOnEdge()) Other(thumb).SetState(fixed_ ? state : ButtonBase::kNormal);
}

void RangeSlider::ThumbLeave()
{
    if (!fixed_) return;
    // Leaving either thumb of a fixed pair clears the shared hover state on both.
    left_->SetState(ButtonBase::kNormal);
    right_->SetState(ButtonBase::kNormal);
}

void RangeSlider::OnLeftThumbPress(float x, float, ThumbRegion region)
{
    ThumbPress(*left_, x, region);
}
void RangeSlider::OnRightThumbPress(float x, float, ThumbRegion region)
{
    ThumbPress(*right_, x, region);
}
void RangeSlider::OnLeftThumbMove(float x, float, ThumbRegion region)
{
    ThumbMove(*left_, x, region);
}
void RangeSlider::OnRightThumbMove(float x, float, ThumbRegion region)
{
    ThumbMove(*right_, x, region);
}
void RangeSlider::OnLeftThumbRelease(float, float, ThumbRegion)
{
    ThumbRelease(*left_);
}
void RangeSlider::OnRightThumbRelease(float, float, ThumbRegion)
{
    ThumbRelease(*right_);
}
void RangeSlider::OnLeftThumbLeave()
{
    ThumbLeave();
}
void RangeSlider::OnRightThumbLeave()
{
    ThumbLeave();
}
void RangeSlider::OnLeftThumbDoubleClick()
{
    ThumbDoubleClick(*left_);
}
void RangeSlider::OnRightThumbDoubleClick()
{
    ThumbDoubleClick(*right_);
}
void RangeSlider::OnLeftThumbStateChanged(ButtonBase::State state)
{
    ThumbStateChanged(*left_, state);
}
void RangeSlider::OnRightThumbStateChanged(ButtonBase::State state)
{
    ThumbStateChanged(*right_, state);
}

bool RangeSlider::OnMouseDown(int, int button, int clicks, float x, float y)
{
    // Only single left clicks inside the track's half are taken; any other click is left
    // unhandled.
    if (button != 1 || clicks != 1) return false;
    if (x < track_.x || x >= track_.x + track_.width || y < track_.y ||
        y >= track_.y + track_.height)
        return false;
    // A track click brings both thumbs to one step, so the pair is made fixed first.
    if (!fixed_) SetFixed(true);
    const int step = int(StepAt(x));
    const WeakHandle self(this);
    // Both thumbs glide to the step nearest the click, and the callback runs if the selection
    // changed.
    SetSelection(step, step, false, true);
    if (self.Get()) SetAnimating(true);
    return true;
}

// Enabling reaches the thumbs through the tree.
void RangeSlider::OnEnabledChanged(bool, bool) {}

void RangeSlider::PaintShadow(DrawContext& dc, const RangeThumb& thumb, int sprite)
{
    // Hidden or disabled thumbs cast no shadow.
    if (!thumb.IsVisible() || !thumb.IsEnabledInTree()) return;
    // Both shadows take their size from frame 0 of the left shadow sprite.
    const SpriteFrame f = GetSpriteAtlas().GetFrame(leftShadowSprite_, 0);
    const Vec2 p = thumb.GetPosition(), size = thumb.GetSize();
    const float outerWidth = size.x + thumb.GetBorderLeft() + thumb.GetBorderRight();
    const float outerHeight = size.y + thumb.GetBorderTop() + thumb.GetBorderBottom();
    // Centred on the thumb's outer rectangle, 2 pixels left and 5 up.
    const Vec2 at{p.x - thumb.GetBorderLeft() - (outerWidth - f.width) * 0.5f - 2,
                  p.y - thumb.GetBorderTop() - (outerHeight - f.height) * 0.5f - 5};
    dc.DrawSprite(sprite, kUntinted, 0, at, {f.width, f.height});
}

void RangeSlider::OnPaint(DrawContext& dc)
{
    if (!noLabels_) {
        // One tick per step, 0 through stepCount_ inclusive, each floored to a whole pixel and as
        // tall as the track.
        for (size_t i = 0; i <= stepCount_; ++i)
            dc.DrawSprite(barSprite_, kTickColor, 0, {std::floor(GetStepX(i)), track_.y},
                          {1, track_.height});
    }
    const float h = GetSpriteAtlas().GetFrame(trackSprite_, 0).height;
    // The track sprite runs from step 0 to the last step and is centred vertically in the track's
    // half.
    const Vec2 at{std::floor(trackLeft_), std::floor((track_.height - h) * 0.5f + track_.y)};
    const Vec2 size{std::floor(track_.width - rightMargin_ - trackLeft_), h};
    dc.DrawSprite(trackSprite_, kUntinted, 0, at, size);
    dc.DrawNinePatch(trackSprite_, kUntinted, 0, at, size);
    PaintShadow(dc, *left_, leftShadowSprite_);
    PaintShadow(dc, *right_, rightShadowSprite_);
    // The caption is centred in the bottom half in the normal button text colour.
    dc.DrawTextInBox(GetFont(), ColorTable["buttonTextNormal"], GetText(), kAlignCentre,
                     {caption_.x, caption_.y}, {caption_.width, caption_.height});
    Window::OnPaint(dc);
}

}  // namespace UI
