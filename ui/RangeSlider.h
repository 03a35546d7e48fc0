#pragma once
// A range of labelled steps chosen with two thumbs on a horizontal track: the left thumb
// marks the low step, the right thumb the high one, each showing its step's label. Released
// thumbs glide onto the nearest step; a click on the track brings both thumbs to one step.
// With both thumbs on one step the slider is "fixed": the left thumb reads "Fixed" and the
// thumbs move as one.
#include "ui/Button.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace UI {

class TickSubscription;

// Where on a thumb the pointer is: the border column on its pointing side, or elsewhere
// (also outside the thumb while it holds the capture).
enum ThumbRegion : int { kThumbEdge = 0, kThumbBody = 1 };

class RangeThumb : public Button {
public:
    static constexpr const wchar_t* kFixedLabel = L"Fixed";
    static constexpr const char* kLabelFontName = "orv/font/status_badges";

    // Side 0 is the left thumb (its edge on the right), side 1 the right thumb.
    static Handle<RangeThumb> Create(const AllocationInfo& alloc, int side);
    RangeThumb(const AllocationInfo& alloc, int side);

    // The labels stay the caller's; the thumb grows to the widest of them and "Fixed".
    void SetLabels(const std::wstring* labels, size_t count);
    // Shows the step's label (its number without labels), except "Fixed" on a fixed left
    // thumb.
    void SetStepIndex(size_t index);
    size_t GetStepIndex() const { return stepIndex_; }
    bool IsFixed() const { return fixed_; }
    bool IsOnEdge() const { return onEdge_; }
    // The point of the outer rectangle that marks the step (the middle of the edge column).
    Vec2 GetHotSpotOffset() const { return hotSpotOffset_; }
    float GetHotSpotX() const { return hotSpotX_; }
    // Places the hot spot at (x, the base line).
    void PlaceAt(float x);
    void SetBaseY(float y) { baseY_ = y; }
    Font* GetLabelFont() const { return labelFont_; }

    int GetCursor(float x, float y) override;
    void OnStateChanged(State state) override;
    bool OnMouseMove(int region, float x, float y) override;
    void OnMouseLeave() override;
    bool OnMouseDown(int region, int button, int clicks, float x, float y) override;
    void OnMouseUp(int region, int button, bool cancelled, float x, float y) override;
    void OnResized(float width, float height) override;
    void OnPaint(DrawContext& dc) override;

    // Set by the slider; thumb client coordinates.
    std::function<void(float x, float y, ThumbRegion region)> PressHandler;
    std::function<void(float x, float y, ThumbRegion region)> ReleaseHandler;
    std::function<void(float x, float y, ThumbRegion region)> MoveHandler;
    std::function<void()> LeaveHandler;
    std::function<void()> DoubleClickHandler;
    std::function<void(State state)> StateHandler;

protected:
    ~RangeThumb() override = default;

private:
    friend class RangeSlider;
    bool IsEdge(int region) const;

    Font* labelFont_;
    float labelWidth_ = 0;
    bool fixed_ = false;
    bool onEdge_ = false;
    size_t stepIndex_ = 0;
    Vec2 hotSpotOffset_;
    float hotSpotX_ = 0;
    float baseY_ = 0;
    int32_t side_;
    const std::wstring* labels_ = nullptr;
    size_t labelCount_ = 0;
};

class RangeSlider : public Window {
public:
    static constexpr uint32_t kTickColor = 0xCCCCCCCC;
    static constexpr float kGlideRate = 20;  // the thumbs glide by exp(-20 x seconds)

    static Handle<RangeSlider> Create(const AllocationInfo& alloc, const std::wstring& caption,
                                      float x, float y, float width, float height);
    explicit RangeSlider(const AllocationInfo& alloc);

    // count steps, labelled when labels is not null (numbered otherwise); no steps hides the
    // thumbs.
    void SetLabels(size_t count, const std::wstring* labels);
    // A negative step leaves that thumb. The callback runs only with notify and a change.
    void SetSelection(int low, int high, bool immediate, bool notify);
    void SetFixed(bool fixed);
    void SetAnimating(bool animating);
    // Recomputes where the steps lie from the thumbs' sizes and the client width.
    void UpdateGeometry();
    bool AreThumbsTogether() const;
    float GetThumbDistance() const;

    size_t GetLowStep() const { return left_->GetStepIndex(); }
    size_t GetHighStep() const { return right_->GetStepIndex(); }
    size_t GetStepCount() const { return stepCount_; }
    bool IsFixed() const { return fixed_; }
    bool IsAnimating() const { return animating_; }
    RangeThumb* GetLeftThumb() const { return left_.Get(); }
    RangeThumb* GetRightThumb() const { return right_.Get(); }
    // The x of a step's hot spot (the centre without steps).
    float GetStepX(size_t step) const;

    void OnLeftThumbPress(float x, float y, ThumbRegion region);
    void OnRightThumbPress(float x, float y, ThumbRegion region);
    void OnLeftThumbMove(float x, float y, ThumbRegion region);
    void OnRightThumbMove(float x, float y, ThumbRegion region);
    void OnLeftThumbRelease(float x, float y, ThumbRegion region);
    void OnRightThumbRelease(float x, float y, ThumbRegion region);
    void OnLeftThumbLeave();
    void OnRightThumbLeave();
    void OnLeftThumbDoubleClick();
    void OnRightThumbDoubleClick();
    void OnLeftThumbStateChanged(ButtonBase::State state);
    void OnRightThumbStateChanged(ButtonBase::State state);

    bool OnMouseDown(int region, int button, int clicks, float x, float y) override;
    void OnResized(float width, float height) override;
    void OnPaint(DrawContext& dc) override;
    void OnTick(float seconds) override;
    void OnEnabledChanged(bool state, bool inherited) override;

    // Called with the low and the high step.
    std::function<void(size_t low, size_t high)> SelectionCallback;

protected:
    ~RangeSlider() override;

private:
    void BindHandlers(RangeThumb& thumb);
    RangeThumb& Other(const RangeThumb& thumb) const;
    size_t& StartStep(const RangeThumb& thumb);
    size_t StepAt(float x) const;
    void ThumbPress(RangeThumb& thumb, float x, ThumbRegion region);
    void ThumbMove(RangeThumb& thumb, float x, ThumbRegion region);
    void ThumbRelease(RangeThumb& thumb);
    void ThumbDoubleClick(RangeThumb& thumb);
    void ThumbStateChanged(RangeThumb& thumb, ButtonBase::State state);
    void ThumbLeave();
    void Report();
    void PaintShadow(DrawContext& dc, const RangeThumb& thumb, int sprite);

    Handle<RangeThumb> left_;
    Handle<RangeThumb> right_;
    std::vector<std::wstring> labels_;
    size_t stepCount_ = 0;
    int barSprite_;
    int trackSprite_;
    int leftShadowSprite_;
    int rightShadowSprite_;
    size_t leftStartStep_ = 0;
    size_t rightStartStep_ = 0;
    bool fixed_ = false;
    bool dragging_ = false;
    bool animating_ = false;
    bool noLabels_ = true;
    bool doubleClick_ = false;
    float grabX_ = -1;
    float trackLeft_ = 0;    // the x of step 0
    float rightMargin_ = 0;  // from the last step to the track's right end
    float stepWidth_ = 0;
    Rect track_;
    Rect caption_;
    std::unique_ptr<TickSubscription> tick_;  // from the first resize on
};

}  // namespace UI
