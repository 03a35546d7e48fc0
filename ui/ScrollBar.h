#pragma once
// Scroll bars: which part of a longer content a view shows, in the owner's units (pixels,
// lines). The thumb is dragged, the optional arrows step, and the owner scrolls through
// ScrollTo; moves that are not immediate glide over 0.15 seconds with an ease-out curve on
// the window manager's ticks. The owner learns every new position through the callback.
// The base holds all logic; the two kinds only choose the axis and the sprites.
#include "ui/ImageButton.h"

#include <functional>
#include <memory>

namespace UI {

class TickSubscription;

class ScrollBarBase : public Window {
public:
    static constexpr float kAnimationSeconds = 0.15f;

    explicit ScrollBarBase(const AllocationInfo& alloc);

    // The outer length along the axis; the outer thickness stays.
    virtual void SetLength(float length) = 0;
    virtual float GetLength() const = 0;
    // The coordinate on the bar's axis.
    virtual float AlongAxis(float x, float y) const = 0;
    // Sizes and places the thumb from the position, page and content.
    virtual void UpdateThumb();

    // Clamped to [0, content - page]. Immediate: the position jumps (the callback, with
    // notify, only when it changed). Otherwise it glides there and every tick reports.
    void ScrollTo(bool immediate, bool notify, float position);
    // The scroll position; the client origin is Container::GetPosition().
    float GetPosition() const { return position_; }
    // Where the position is heading (the position itself when idle).
    float GetTarget() const { return target_; }
    float GetPageSize() const { return page_; }
    float GetContentSize() const { return content_; }
    float GetStep() const { return step_; }
    // How far one arrow click moves.
    void SetStep(float step) { step_ = step; }
    // Scrolling is possible while page < content: the thumb shows and the arrows work;
    // otherwise the bar glides back to 0.
    void SetPageSize(bool notify, float size);
    void SetContentSize(bool notify, float size);
    void SetArrowsVisible(bool visible);
    bool GetArrowsVisible() const { return arrows_; }
    // Each sprite gives its button's size and borders; the thumb is centred across the bar.
    void SetPartSprites(const char* thumb, const char* firstArrow, const char* secondArrow);
    // The client length along the axis less the arrows when they show.
    float GetTrackLength() const;
    // Re-applies the thumb's visibility, the arrows' state and the background frame.
    void UpdateState();
    void UpdateBackgroundFrame();

    ImageButton* GetThumb() const { return thumb_.Get(); }
    ImageButton* GetFirstArrow() const { return firstArrow_.Get(); }
    ImageButton* GetSecondArrow() const { return secondArrow_.Get(); }

    void OnResized(float width, float height) override;
    void OnEnabledChanged(bool state, bool inherited) override;
    void OnTick(float seconds) override;

    // Called with every new position.
    std::function<void(float position)> PositionCallback;

protected:
    ~ScrollBarBase() override;

private:
    bool IsVertical() const { return AlongAxis(0, 1) != 0; }
    // A point or size with the given component on the axis and the other across it.
    Vec2 OnAxis(float along, float across) const;
    float Across(Vec2 v) const { return IsVertical() ? v.x : v.y; }
    float LengthOf(const Container& c) const { return AlongAxis(c.GetSize().x, c.GetSize().y); }
    float Clamp(float position) const;
    void AnimateTo(float position);
    void ApplySizes(bool notify);
    void ApplyVisibilityRule();
    void SetBackgroundFrame(bool looksEnabled);
    void DragTo(float x, float y);
    void Report();

    Handle<ImageButton> thumb_;
    Handle<ImageButton> firstArrow_;
    Handle<ImageButton> secondArrow_;
    float dragOffset_ = -1;  // where along the axis the thumb was grabbed; -1: no drag
    float position_ = 0;
    float step_ = 0.1f;
    float page_ = 0;
    float content_ = 1;
    float minThumbLength_ = 1;
    float elapsed_ = 0;
    float start_ = 0;
    float target_ = 0;
    std::unique_ptr<TickSubscription> tick_;  // only while gliding
    bool arrows_ = false;
};

class ScrollBarVertical : public ScrollBarBase {
public:
    static Handle<ScrollBarVertical> Create(const AllocationInfo& alloc, float x, float y,
                                            float length);
    explicit ScrollBarVertical(const AllocationInfo& alloc);

    void SetLength(float length) override;
    float GetLength() const override;
    float AlongAxis(float, float y) const override { return y; }

protected:
    ~ScrollBarVertical() override = default;
};

class ScrollBarHorizontal : public ScrollBarBase {
public:
    static Handle<ScrollBarHorizontal> Create(const AllocationInfo& alloc, float x, float y,
                                              float length);
    explicit ScrollBarHorizontal(const AllocationInfo& alloc);

    void SetLength(float length) override;
    float GetLength() const override;
    float AlongAxis(float x, float) const override { return x; }

protected:
    ~ScrollBarHorizontal() override = default;
};

}  // namespace UI
