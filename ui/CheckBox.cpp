/*
 * Implements the check box: a box sprite whose frame shows both the press state and the checked
 * flag, with the caption laid out to its right. Every path that changes the look (SetChecked, a
 * click, a state change) goes through ShowFrame. Every text or font change re-runs the layout and
 * then UpdateSize. Because OnClick flips the flag inside ButtonBase::Click, the toggle happens
 * before the click callback runs.
 */
#include "ui/CheckBox.h"

#include "ui/DrawContext.h"
#include "ui/Font.h"
#include "ui/KeyCodes.h"
#include "ui/SpriteAtlas.h"
#include "ui/WindowManager.h"

#include <algorithm>
#include <cmath>

namespace UI {

Handle<CheckBox> CheckBox::Create(const AllocationInfo& alloc, const std::wstring& text, float x,
                                  float y)
{
    Handle<CheckBox> box = MakeHandle<CheckBox>(alloc);
    box->SetPosition(x, y);
    box->SetText(text);
    return box;
}

CheckBox::CheckBox(const AllocationInfo& alloc)
    : ButtonBase(alloc),
      boxSprite_(GetSpriteAtlas().Find("ui/checkbox")),
      focusSprite_(GetSpriteAtlas().Find("ui/editsel"))
{
    // Pushed uses the hot colour, so pressing changes only the box, not the caption.
    SetTextColors({"listTextNormal", "listTextHot", "listTextHot", "listTextDisabled"});
    // Sizes to the box alone here; the layout is still empty until Create's SetText runs the text
    // handler.
    UpdateSize();
}

void CheckBox::SetChecked(bool checked)
{
    checked_ = checked;
    ShowFrame();
}

// The box's frame lives in the background layer's frame field; the layers draw nothing.
void CheckBox::ShowFrame()
{
    // The frame is the state plus 4 when checked, so a hot, checked box shows frame 1+4=5.
    const int frame = GetState() + (checked_ ? kCheckedFrames : 0);
    SetSprite(0, frame, kBackgroundLayer | kBorderLayer | kSetFrame);
}

void CheckBox::UpdateSize()
{
    const SpriteFrame box = GetSpriteAtlas().GetFrame(boxSprite_, backgroundFrame_);
    SetSize(box.width + layout_.width, std::max(box.height, layout_.height));
}

int CheckBox::GetCursor(float, float)
{
    return kHandCursor;
}

void CheckBox::OnClick()
{
    checked_ = !checked_;
    ShowFrame();
}

void CheckBox::OnStateChanged(State)
{
    ShowFrame();
}

bool CheckBox::OnKeyDown(int code, int)
{
    // Only Space toggles; unlike ButtonBase there is no Enter key and no focus check here.
    if (code != kKeySpace) return false;
    Click();
    return true;
}

void CheckBox::LayOutCaption()
{
    Font* font = GetFont();
    layout_ = font ? font->LayoutText(GetText()) : TextLayout();
    UpdateSize();
}

void CheckBox::OnTextChanged()
{
    LayOutCaption();
}

void CheckBox::OnFontChanged(Font*)
{
    LayOutCaption();
}

void CheckBox::OnPaint(DrawContext& dc)
{
    Window::OnPaint(dc);
    const Vec2 size = GetSize();
    const SpriteFrame f = GetSpriteAtlas().GetFrame(boxSprite_, backgroundFrame_);
    // Centres the box vertically, floored: in a client 20 high with a 13-high box, the box's top
    // is floor(3.5)=3.
    const Vec2 at{0, std::floor((size.y - f.height) * 0.5f)};
    const Vec2 box{std::floor(f.width), std::floor(f.height)};
    dc.DrawSprite(boxSprite_, GetBackgroundColor(), backgroundFrame_, at, box);
    const WindowManager* manager = GetWindowManager();
    if (manager && manager->GetFocus() == this)
        dc.DrawNinePatch(focusSprite_, kUntinted, 0, at, box);
    if (GetText().empty()) return;
    // The caption starts right after the box and is centred on the floored half height. Its shadow
    // is one pixel right and down, and is left out when disabled.
    const float c = std::floor(0.5f * size.y);
    if (shadow_ && GetState() != kDisabled)
        dc.DrawText(GetFont(), kShadowColor, GetText(), kAlignMiddleLeft, f.width + 1, c + 1);
    dc.DrawText(GetFont(), TextColor(), GetText(), kAlignMiddleLeft, f.width, c);
}

}  // namespace UI
