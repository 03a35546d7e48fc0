#pragma once
// Static text: the caption as one or more lines (split at newlines) in a colour, with an
// optional one-pixel drop shadow. The window takes the size of its text whenever the caption
// or the font changes; when the owner makes it larger, the alignment code places the block
// and each line inside it.
#include "ui/TextLayout.h"
#include "ui/Window.h"

#include <cstdint>
#include <string>
#include <vector>

namespace UI {

class Text : public Window {
public:
    static constexpr uint32_t kShadowColor = 0xFF000000;

    // Placed at (x, y) and sized to the text; the alignment is stored afterwards.
    static Handle<Text> Create(const AllocationInfo& alloc, const std::wstring& text, int alignment,
                               float x, float y);
    explicit Text(const AllocationInfo& alloc);

    void SetShadow(bool shadow) { shadow_ = shadow; }
    bool GetShadow() const { return shadow_; }
    // 3 x row + column; used at the next paint.
    void SetAlignment(int alignment) { alignment_ = alignment; }
    int GetAlignment() const { return alignment_; }
    void SetColor(uint32_t color) { color_ = color; }
    uint32_t GetColor() const { return color_; }
    // Off (the default): one line per caption line, the window as wide as the widest. On:
    // lines are broken between words to fit the client width the window has, which it keeps.
    void SetWordWrap(bool wrap);
    bool GetWordWrap() const { return wordWrap_; }
    const std::vector<TextLayout>& GetLines() const { return lines_; }

    void OnPaint(DrawContext& dc) override;
    void OnTextChanged() override;
    void OnFontChanged(Font* font) override;
    void OnResized(float width, float height) override;

protected:
    ~Text() override = default;

private:
    void AddLine(const std::wstring& text);
    void AddWrappedLines(const std::wstring& text, float width);

    std::vector<TextLayout> lines_;
    int32_t alignment_ = 0;
    uint32_t color_ = kUntinted;
    bool shadow_ = true;
    bool wordWrap_ = false;
    float wrapWidth_ = 0;  // the client width the lines were broken for
};

}  // namespace UI
