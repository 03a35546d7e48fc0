/*
 * Turns raw mouse and key events into the button's state, focus, capture and click. A left press
 * takes the focus (when allowed) and the capture and shows the pushed look. The release that ends
 * this button's capture clicks only if the button still looked pushed and the release was not
 * cancelled. Any step can run user code that destroys the button, so each step checks a weak
 * handle before it touches members again.
 */
#include "ui/ButtonBase.h"

#include "ui/ColorTable.h"
#include "ui/KeyCodes.h"
#include "ui/WindowManager.h"

namespace UI {

ButtonBase::ButtonBase(const AllocationInfo& alloc) : Window(alloc) {}

void ButtonBase::SetState(State state)
{
    if (state == state_) return;
    state_ = state;
    OnStateChanged(state);
}

void ButtonBase::SetFocusable(bool focusable)
{
    focusable_ = focusable;
    if (focusable) return;
    WindowManager* manager = GetWindowManager();
    if (manager && manager->GetFocus() == this) manager->SetFocus(nullptr);
}

void ButtonBase::Click()
{
    const WeakHandle self(this);
    OnClick();
    if (!self.Get() || !ClickCallback) return;
    // The copy keeps the function alive even if the call destroys the button and its ClickCallback
    // member with it.
    const auto callback = ClickCallback;  // may destroy the button
    callback();
}

void ButtonBase::SetTextColors(const char* const (&names)[kStateCount])
{
    // Indexing the shared map inserts a missing name as 0, so a state with a misspelt name gets a
    // transparent caption.
    for (int i = 0; i < kStateCount; ++i) textColors_[i] = ColorTable[names[i]];
}

bool ButtonBase::HoldsCapture() const
{
    const WindowManager* manager = GetWindowManager();
    return manager && manager->GetCapture() == this;
}

void ButtonBase::OnClick() {}
void ButtonBase::OnStateChanged(State) {}

bool ButtonBase::OnMouseDown(int, int button, int, float x, float y)
{
    // Other mouse buttons are reported as handled without changing anything.
    if (button != 1) return true;
    WindowManager* manager = GetWindowManager();
    const WeakHandle self(this);
    // Setting the focus can run other windows' handlers, which is why the handle is checked before
    // the capture is taken.
    if (manager && focusable_) manager->SetFocus(this);
    if (!self.Get()) return true;
    if (manager) manager->SetCapture(this);
    SetState(kPushed);
    if (!self.Get() || !PressCallback) return true;
    const auto callback = PressCallback;
    callback(x, y);
    return true;
}

void ButtonBase::OnMouseUp(int, int button, bool cancelled, float x, float y)
{
    // A release this button did not capture, such as one after the manager withdrew the capture,
    // neither changes the state nor clicks.
    if (button != 1 || !HoldsCapture()) return;
    GetWindowManager()->SetCapture(nullptr);
    // Read before the state changes: dragging outside while captured resets the look to normal,
    // and releasing there then gives no click.
    const bool pushed = state_ == kPushed;
    const WeakHandle self(this);
    SetState(pushed ? kHot : kNormal);
    if (!self.Get()) return;
    if (ReleaseCallback) {
        const auto callback = ReleaseCallback;
        callback(x, y);
        if (!self.Get()) return;
    }
    if (pushed && !cancelled) Click();
}

bool ButtonBase::OnMouseMove(int region, float x, float y)
{
    const WeakHandle self(this);
    if (HoldsCapture())
        SetState(region == kOutside ? kNormal : kPushed);
    else
        SetState(kHot);
    if (!self.Get() || !MoveCallback) return true;
    const auto callback = MoveCallback;
    callback(x, y);
    return true;
}

void ButtonBase::OnMouseLeave()
{
    SetState(kNormal);
}

bool ButtonBase::OnKeyDown(int code, int)
{
    // Enter and Space are consumed even when the button lacks the focus, but only the focused
    // button clicks.
    if (code != kKeyEnter && code != kKeySpace) return false;
    const WindowManager* manager = GetWindowManager();
    if (manager && manager->GetFocus() == this) Click();
    return true;
}

void ButtonBase::OnEnabledChanged(bool state, bool)
{
    SetState(LooksEnabled(state) ? kNormal : kDisabled);
}

}  // namespace UI
