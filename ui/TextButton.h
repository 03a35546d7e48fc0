#pragma once
// A link-style button: only its caption, in the colour of its state, with an optional drop
// shadow and underline. Its client size always follows the caption.
#include "ui/ButtonBase.h"
#include "ui/TextLayout.h"

#include <string>

namespace UI {

class TextButton : public ButtonBase {
public:
    static constexpr uint32_t kShadowColor = 0xFF000000;

    static Handle<TextButton> Create(const AllocationInfo& alloc, const std::wstring& text, float x,
                                     float y);
    explicit TextButton(const AllocationInfo& alloc);

    // Both take effect at the next paint.
    void SetShadow(bool shadow) { shadow_ = shadow; }
    bool GetShadow() const { return shadow_; }
    void SetUnderline(bool underline) { underline_ = underline; }
    bool GetUnderline() const { return underline_; }
    // Lays the caption out and takes its size.
    void UpdateSize();
    const TextLayout& GetLayout() const { return layout_; }

    int GetCursor(float x, float y) override;
    void OnTextChanged() override;
    void OnFontChanged(Font* font) override;
    void OnPaint(DrawContext& dc) override;

protected:
    ~TextButton() override = default;

private:
    bool shadow_ = true;
    bool underline_ = false;
    TextLayout layout_;
};

}  // namespace UI
