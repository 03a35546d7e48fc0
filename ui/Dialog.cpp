/*
 * Implements a movable, titled dialog window whose title band lies inside the top border, above
 * the client area. Pressing button 1 takes the capture and records the grabbed point, and mouse
 * moves shift the position while the capture is held. Tab, Up and Down move the focus among
 * siblings; Enter and Escape close with a result through Close, which runs the close callback
 * before leaving the parent. Painting picks the title look by whether the focus lies within the
 * dialog.
 */
#include "ui/Dialog.h"

#include "ui/ColorTable.h"
#include "ui/DrawContext.h"
#include "ui/Font.h"
#include "ui/KeyCodes.h"
#include "ui/SpriteAtlas.h"
#include "ui/WindowManager.h"

#include <cmath>

namespace UI {
namespace {

bool CanTakeFocus(const Container* c)
{
    return c->IsVisibleInTree() && c->IsEnabledInTree();
}

// Starts at c itself and follows the given sibling getter until it reaches a visible, enabled
// container or null.
Container* FirstFocusable(Container* c, Container* (Container::*step)() const)
{
    while (c && !CanTakeFocus(c)) c = (c->*step)();
    return c;
}

}  // namespace

Handle<Dialog> Dialog::Create(const AllocationInfo& alloc, float width, float height)
{
    Handle<Dialog> dialog = MakeHandle<Dialog>(alloc);
    dialog->SetSize(width, height);
    return dialog;
}

Dialog::Dialog(const AllocationInfo& alloc)
    : Window(alloc),
      titleFont_(GetFont()),
      titleSprite_(GetSpriteAtlas().Find("ui/title"))
{
    SetSprite(GetSpriteAtlas().Find("ui/dialog"), 0, kAllFromSprite);
}

void Dialog::SetTitleFont(Font* font)
{
    titleFont_ = font;
    const float lineHeight = font ? font->GetLineHeight() : 0.0f;
    // The title band sits inside the top border: with a top border of 8 and a line height of 16,
    // the top border becomes 24.
    SetBorders(GetBorderLeft(), GetBorderTop() + lineHeight, GetBorderRight(), GetBorderBottom());
}

float Dialog::GetTitleHeight() const
{
    // Example: a top border of 24 with a title frame top of 8 leaves 16 for the title.
    return GetBorderTop() - GetSpriteAtlas().GetFrame(titleSprite_, borderFrame_).top;
}

void Dialog::Close(int result)
{
    const WeakHandle self(this);
    if (CloseCallback) {
        const auto callback = CloseCallback;  // may drop the owner's references
        callback(result);
    }
    // The callback may have dropped every other reference, so the parent's reference is dropped
    // only while the dialog still exists.
    if (self.Get()) RemoveFromParent();
}

void Dialog::OnCancel()
{
    Close(kResultCancel);
}

void Dialog::OnOk()
{
    Close(kResultOk);
}

bool Dialog::HoldsCapture()
{
    return GetWindowManager()->GetCapture() == this;
}

bool Dialog::OnMouseDown(int, int button, int, float x, float y)
{
    // Any press focuses the dialog and counts as handled; only button 1 on a movable dialog starts
    // a drag.
    WindowManager* manager = GetWindowManager();
    if (movable_ && button == 1) {
        manager->SetCapture(this);
        anchor_ = {x, y};
    }
    manager->SetFocus(this);
    return true;
}

void Dialog::OnMouseUp(int, int button, bool, float, float)
{
    if (button == 1 && HoldsCapture()) GetWindowManager()->SetCapture(nullptr);
}

// Example: at position (100, 50) with anchor (10, 5), a pointer at (14, 9) moves the dialog to
// (104, 54).
bool Dialog::OnMouseMove(int, float x, float y)
{
    // Keeps the grabbed point under the mouse.
    if (HoldsCapture())
        SetPosition(GetPosition().x + x - anchor_.x, GetPosition().y + y - anchor_.y);
    return true;
}

bool Dialog::OnKeyDown(int code, int)
{
    switch (code) {
    case kKeyTab:
    case kKeyUp:
    case kKeyDown:
        MoveFocus(code);
        return true;
    case kKeyEnter:
        OnOk();
        return true;
    case kKeyEscape:
        OnCancel();
        return true;
    default:
        return false;
    }
}

void Dialog::MoveFocus(int code)
{
    WindowManager* manager = GetWindowManager();
    Container* focus = manager->GetFocus();
    // Focus moves among the focused container's own siblings; nothing happens without a focus or
    // when the dialog itself has it.
    if (!focus || focus == this) return;
    Container* next = nullptr;
    if (code == kKeyUp) {
        next = FirstFocusable(focus->GetPrevSibling(), &Container::GetPrevSibling);
    } else {
        next = FirstFocusable(focus->GetNextSibling(), &Container::GetNextSibling);
        // Only Tab wraps around to the dialog's first focusable child; Down stops at the last, and
        // Up never wraps.
        if (!next && code == kKeyTab)
            next = FirstFocusable(GetFirstChild(), &Container::GetNextSibling);
    }
    if (next) manager->SetFocus(next);
}

bool Dialog::IsActive() const
{
    // True when the focus is the dialog itself or any of its descendants.
    return IsAncestorOf(GetWindowManager()->GetFocus());
}

void Dialog::OnPaint(DrawContext& dc)
{
    const Vec2 size = GetSize();
    const float margin = GetSpriteAtlas().GetFrame(titleSprite_, borderFrame_).top;
    const float titleHeight = GetBorderTop() - margin;
    const bool active = IsActive();
    if (borderSprite_ != -1 && borderShown_) {
        const int titleFrame = active ? titleSprite_ : int(borderSprite_);
        // The body frame leaves out its top border, which the title band draws instead; the band
        // sits titleHeight above the client rectangle and leaves out its own bottom border.
        dc.DrawNinePatchWithBorders(int(borderSprite_), borderColor_, borderFrame_, {0, 0}, size,
                                    GetBorderLeft(), 0, GetBorderRight(), GetBorderBottom());
        dc.DrawNinePatchWithBorders(titleFrame, borderColor_, borderFrame_, {0, -titleHeight},
                                    {size.x, titleHeight}, GetBorderLeft(), margin,
                                    GetBorderRight(), 0);
    }
    if (backgroundSprite_ != -1 && backgroundShown_) {
        const int titleBackground = active ? titleSprite_ : int(backgroundSprite_);
        dc.DrawSprite(int(backgroundSprite_), backgroundColor_, backgroundFrame_, {0, 0}, size);
        dc.DrawSprite(titleBackground, backgroundColor_, backgroundFrame_, {0, -titleHeight},
                      {size.x, titleHeight});
    }
    // The caption is centred on the client width, floored to a whole pixel.
    dc.DrawText(titleFont_, ColorTable[active ? "titleActive" : "titleNormal"], GetText(),
                kAlignTopCentre, std::floor(size.x / 2), -titleHeight);
}

}  // namespace UI
