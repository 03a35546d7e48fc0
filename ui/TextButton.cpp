/*
 * Builds a link-style button on ButtonBase. The constructor clears both sprite layers and hides
 * the background and border, so only the caption is drawn. Each text or font change lays the
 * caption out again into layout_ and sizes the window to it. Painting draws that stored layout in
 * the state's text colour, then adds the shadow and the underline.
 */
#include "ui/TextButton.h"

#include "ui/DrawContext.h"
#include "ui/Font.h"

#include <cmath>

namespace UI {

Handle<TextButton> TextButton::Create(const AllocationInfo& alloc, const std::wstring& text,
                                      float x, float y)
{
    Handle<TextButton> button = MakeHandle<TextButton>(alloc);
    button->SetPosition(x, y);
    button->SetText(text);
    return button;
}

TextButton::TextButton(const AllocationInfo& alloc) : ButtonBase(alloc)
{
    SetTextColors({"hrefTextNormal", "hrefTextHottrack", "hrefTextPushed", "hrefTextDisabled"});
    // Sprite -1 with every flag leaves both layers without a sprite at frame 0 and sets the
    // borders to zero; the size is left alone.
    SetSprite(-1, 0, kAllFromSprite);
    ShowBackground(false);
    ShowBorder(false);
}

void TextButton::UpdateSize()
{
    Font* font = GetFont();
    // Without a font the layout is empty and the button shrinks to zero by zero.
    layout_ = font ? font->LayoutText(GetText()) : TextLayout();
    SetSize(layout_.width, layout_.height);
}

int TextButton::GetCursor(float, float)
{
    return kHandCursor;
}

void TextButton::OnTextChanged()
{
    UpdateSize();
}

void TextButton::OnFontChanged(Font*)
{
    UpdateSize();
}

void TextButton::OnPaint(DrawContext& dc)
{
    Window::OnPaint(dc);
    // The shadow is drawn one pixel right of and one below the text, which sits at (0, -2). A
    // disabled button has no shadow.
    if (shadow_ && GetState() != kDisabled)
        dc.DrawTextLayout(kShadowColor, layout_, kAlignTopLeft, 1, -1);
    dc.DrawTextLayout(TextColor(), layout_, kAlignTopLeft, 0, -2);
    if (!underline_) return;
    // The underline sits at 80% of the line height, rounded down: a 16-pixel line gives
    // floor(12.8) = 12.
    const float u = std::floor(0.8f * layout_.height);
    const Vec2 line[2] = {{0, u}, {layout_.width, u}};
    dc.DrawPolyline(line, 2, TextColor(), 1);
}

}  // namespace UI
