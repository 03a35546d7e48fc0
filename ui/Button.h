#pragma once
// The push button: a centred caption over the "ui/button" nine-patch, whose frame follows the
// state; its border glows orange while it has the keyboard focus.
#include "ui/ButtonBase.h"
#include "ui/TextLayout.h"

#include <string>

namespace UI {

class Button : public ButtonBase {
public:
    static constexpr uint32_t kFocusBorderColor = 0xFF00A0FF;

    // Width and height are outer sizes; a negative value keeps the sprite's width (108) or
    // takes the caption's height plus the borders.
    static Handle<Button> Create(const AllocationInfo& alloc, const std::wstring& text, float x,
                                 float y, float width, float height);
    explicit Button(const AllocationInfo& alloc);

    // The client size follows the caption in the chosen directions.
    void FitToText(bool fitWidth, bool fitHeight);
    // 3 x row + column inside the client area (4, centred, by default).
    void SetAlignment(int alignment) { alignment_ = alignment; }
    int GetAlignment() const { return alignment_; }
    const TextLayout& GetLayout() const { return layout_; }

    int GetCursor(float x, float y) override;
    void OnStateChanged(State state) override;
    void OnFocusChanged(bool focused) override;
    void OnTextChanged() override;
    void OnFontChanged(Font* font) override;
    void OnPaint(DrawContext& dc) override;

protected:
    ~Button() override = default;

private:
    void LayOutCaption();

    int32_t alignment_ = 4;
    TextLayout layout_;
};

}  // namespace UI
