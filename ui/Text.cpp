/*
 * Lays out a label's text into lines and draws them. OnTextChanged splits the text at newlines,
 * wraps each piece at spaces when word wrap is on and the width is positive, and sizes the window
 * to the result. Font changes, and width changes under word wrap, redo the layout. OnPaint places
 * each line by the alignment and draws a shadow offset by one pixel first when enabled.
 */
#include "ui/Text.h"

#include "ui/DrawContext.h"
#include "ui/Font.h"

#include <algorithm>
#include <cmath>

namespace UI {

Handle<Text> Text::Create(const AllocationInfo& alloc, const std::wstring& text, int alignment,
                          float x, float y)
{
    Handle<Text> label = MakeHandle<Text>(alloc);
    label->SetPosition(x, y);
    label->SetText(text);
    label->alignment_ = alignment;
    return label;
}

Text::Text(const AllocationInfo& alloc) : Window(alloc)
{
    SetSprite(-1, 0, kAllFromSprite);
}

void Text::SetWordWrap(bool wrap)
{
    if (wordWrap_ == wrap) return;
    wordWrap_ = wrap;
    OnTextChanged();
}

void Text::AddLine(const std::wstring& text)
{
    Font* font = GetFont();
    // Without a font an empty layout still keeps one entry per line.
    lines_.push_back(font ? font->LayoutText(text) : TextLayout());
}

void Text::AddWrappedLines(const std::wstring& text, float width)
{
    Font* font = GetFont();
    if (!font) return AddLine(text);
    std::wstring line;
    size_t start = 0;
    // The <= lets the word after the last space be handled, so empty text yields one empty line;
    // two spaces in a row give an empty word.
    while (start <= text.size()) {
        size_t end = text.find(L' ', start);
        if (end == std::wstring::npos) end = text.size();
        const std::wstring word = text.substr(start, end - start);
        const std::wstring longer = line.empty() ? word : line + L' ' + word;
        // A word wider than the window still gets a line of its own.
        if (!line.empty() && font->LayoutText(longer).width > width) {
            AddLine(line);
            line = word;
        } else {
            line = longer;
        }
        start = end + 1;
    }
    AddLine(line);
}

void Text::OnTextChanged()
{
    lines_.clear();
    const std::wstring& caption = GetText();
    const bool wrap = wordWrap_ && GetSize().x > 0;
    // This is stored before the SetSize below, so when wrapping, the OnResized it may cause sees
    // an unchanged width and does not lay out again.
    wrapWidth_ = GetSize().x;
    size_t start = 0;
    while (true) {
        // npos becomes the text's size, so the last piece ends the loop; a trailing newline adds
        // an empty last line.
        const size_t end = std::min(caption.find(L'\n', start), caption.size());
        const std::wstring piece = caption.substr(start, end - start);
        if (wrap)
            AddWrappedLines(piece, wrapWidth_);
        else
            AddLine(piece);
        if (end == caption.size()) break;
        start = end + 1;
    }
    float width = 0, height = 0;
    for (const TextLayout& line : lines_) {
        width = std::max(width, line.width);
        height += line.height;
    }
    // Wrapped text keeps the window's width; otherwise the widest line sets it.
    SetSize(wrap ? wrapWidth_ : width, height);
}

void Text::OnFontChanged(Font*)
{
    OnTextChanged();
}

void Text::OnResized(float width, float)
{
    if (wordWrap_ && width != wrapWidth_) OnTextChanged();
}

void Text::OnPaint(DrawContext& dc)
{
    Window::OnPaint(dc);
    const Vec2 size = GetSize();
    // The alignment is a 3 x 3 grid: % 3 picks left, centre or right (0, 0.5, 1) and / 3 picks
    // top, middle or bottom; e.g. 5 gives right and middle.
    const float horizontal = float(alignment_ % 3) * 0.5f;
    const float vertical = float(alignment_ / 3) * 0.5f;
    // Vertical placement uses GetLineHeight times the line count, not the sum of each line's
    // height.
    const float top = std::floor(vertical * (size.y - GetLineHeight() * float(lines_.size())));
    auto drawLines = [&](uint32_t color, float offset) {
        float y = top;
        for (const TextLayout& line : lines_) {
            const float left = std::floor((size.x - line.width) * horizontal);
            dc.DrawTextLayout(color, line, kAlignTopLeft, left + offset, y + offset);
            y += line.height;
        }
    };
    // The shadow is drawn first, one pixel right and down, so the text lies on top of it.
    if (shadow_) drawLines(kShadowColor, 1);
    drawLines(color_, 0);
}

}  // namespace UI
