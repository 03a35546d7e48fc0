#pragma once
// The base of every clickable control: turns mouse and key events into a four-valued look
// (normal, hot, pushed, disabled) and a click. A click needs a left press and a release
// inside the button; a press the window manager withdraws (the button hidden or disabled
// meanwhile) never clicks.
#include "ui/Window.h"

#include <cstdint>
#include <functional>

namespace UI {

class ButtonBase : public Window {
public:
    enum State : int32_t { kNormal = 0, kHot = 1, kPushed = 2, kDisabled = 3 };
    static constexpr int kStateCount = 4;
    // The system layer's cursor for the captioned kinds (the pointing hand).
    static constexpr int kHandCursor = 3;

    explicit ButtonBase(const AllocationInfo& alloc);

    // Calls OnStateChanged only when the state changes.
    void SetState(State state);
    State GetState() const { return state_; }
    // A focusable button takes the keyboard focus on a left press; clearing the flag while
    // focused clears the focus.
    void SetFocusable(bool focusable);
    // OnClick, then the click callback; either may destroy the button.
    void Click();

    // The caption colour (0xAABBGGRR) of each state; the captioned kinds fill them from the
    // named colour table when they are made.
    void SetTextColor(State state, uint32_t color) { textColors_[state] = color; }
    uint32_t GetTextColor(State state) const { return textColors_[state]; }

    virtual void OnClick();
    virtual void OnStateChanged(State state);

    bool OnMouseDown(int region, int button, int clicks, float x, float y) override;
    void OnMouseUp(int region, int button, bool cancelled, float x, float y) override;
    bool OnMouseMove(int region, float x, float y) override;
    void OnMouseLeave() override;
    bool OnKeyDown(int code, int modifiers) override;
    void OnEnabledChanged(bool state, bool inherited) override;

    // Called after OnClick.
    std::function<void()> ClickCallback;
    // Client coordinates: every left press handled, the release that ends the button's own
    // capture (before the click), and every mouse move the button receives.
    std::function<void(float x, float y)> PressCallback;
    std::function<void(float x, float y)> ReleaseCallback;
    std::function<void(float x, float y)> MoveCallback;

protected:
    // The colour of the current state.
    uint32_t TextColor() const { return textColors_[state_]; }
    // Fills the four colours from the named colour table.
    void SetTextColors(const char* const (&names)[kStateCount]);
    bool HoldsCapture() const;

private:
    State state_ = kNormal;
    bool focusable_ = false;
    uint32_t textColors_[kStateCount] = {};
};

}  // namespace UI
