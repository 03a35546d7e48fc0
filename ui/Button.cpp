/*
 * Implements the captioned push button on top of ButtonBase's state machine. Changes to the text
 * or font re-run the font's layout into layout_, which both sizing and painting read. Each state
 * change picks the matching sprite frame for the background and border layers, and a focus change
 * tints the border. Create sets the text before sizing, so the caption's layout already exists
 * when the height is taken from it.
 */
#include "ui/Button.h"

#include "ui/DrawContext.h"
#include "ui/Font.h"
#include "ui/SpriteAtlas.h"

#include <cmath>

namespace UI {

Handle<Button> Button::Create(const AllocationInfo& alloc, const std::wstring& text, float x,
                              float y, float width, float height)
{
    Handle<Button> button = MakeHandle<Button>(alloc);
    button->SetPosition(x, y);
    button->SetText(text);
    // Takes the caption's height first, so that a negative height below keeps that height and a
    // negative width keeps the current width.
    button->SetSize(button->GetSize().x, button->layout_.height);
    const Vec2 size = button->GetSize();
    button->SetSize(
        width >= 0 ? width - button->GetBorderLeft() - button->GetBorderRight() : size.x,
        height >= 0 ? height - button->GetBorderTop() - button->GetBorderBottom() : size.y);
    return button;
}

Button::Button(const AllocationInfo& alloc) : ButtonBase(alloc)
{
    SetTextColors(
        {"buttonTextNormal", "buttonTextHottrack", "buttonTextPushed", "buttonTextDisabled"});
    // Takes every sprite setting from "ui/button" first; the next call then picks frame 0, the
    // normal state, for the background and border layers.
    SetSprite(GetSpriteAtlas().Find("ui/button"), 0, kAllFromSprite);
    SetSprite(0, kNormal, kBackgroundLayer | kBorderLayer | kSetFrame);
}

void Button::FitToText(bool fitWidth, bool fitHeight)
{
    const Vec2 size = GetSize();
    // Uses the last layout, so with no font it shrinks the chosen sides to an empty layout's size.
    SetSize(fitWidth ? layout_.width : size.x, fitHeight ? layout_.height : size.y);
}

int Button::GetCursor(float, float)
{
    return kHandCursor;
}

void Button::OnStateChanged(State state)
{
    // The state's value is the frame number, so frames 0 to 3 of the sprite must be normal, hot,
    // pushed and disabled.
    SetSprite(0, state, kBackgroundLayer | kBorderLayer | kSetFrame);
}

void Button::OnFocusChanged(bool focused)
{
    SetBorderColor(focused ? kFocusBorderColor : kUntinted);
}

void Button::LayOutCaption()
{
    Font* font = GetFont();
    // With no font the caption gets an empty layout, so it draws nothing and adds no height in
    // Create.
    layout_ = font ? font->LayoutText(GetText()) : TextLayout();
}

void Button::OnTextChanged()
{
    LayOutCaption();
}

void Button::OnFontChanged(Font*)
{
    LayOutCaption();
}

void Button::OnPaint(DrawContext& dc)
{
    Window::OnPaint(dc);
    const Vec2 size = GetSize();
    // An odd client size is made even so that the centred caption lands on whole pixels.
    dc.DrawTextLayoutInBox(TextColor(), layout_, alignment_, {0, 0},
                           {size.x + std::fmod(size.x, 2.0f), size.y + std::fmod(size.y, 2.0f)});
}

}  // namespace UI
