#pragma once
// A check box: the "ui/checkbox" box (frame = state, + 4 when checked) with its caption to
// the right, vertically centred. Space toggles it; a click toggles it before the click
// callback runs, so the callback sees the new value.
#include "ui/ButtonBase.h"
#include "ui/TextLayout.h"

#include <string>

namespace UI {

class CheckBox : public ButtonBase {
public:
    static constexpr uint32_t kShadowColor = 0xFF000000;
    static constexpr int kCheckedFrames = 4;  // added to the state's frame when checked

    static Handle<CheckBox> Create(const AllocationInfo& alloc, const std::wstring& text, float x,
                                   float y);
    explicit CheckBox(const AllocationInfo& alloc);

    // Shows the new look; runs no callback.
    void SetChecked(bool checked);
    bool IsChecked() const { return checked_; }
    void SetShadow(bool shadow) { shadow_ = shadow; }
    bool GetShadow() const { return shadow_; }
    // Client size = the box beside the caption, as high as the higher of the two.
    void UpdateSize();

    int GetCursor(float x, float y) override;
    void OnClick() override;
    void OnStateChanged(State state) override;
    bool OnKeyDown(int code, int modifiers) override;
    void OnTextChanged() override;
    void OnFontChanged(Font* font) override;
    void OnPaint(DrawContext& dc) override;

protected:
    ~CheckBox() override = default;

private:
    void ShowFrame();
    void LayOutCaption();

    TextLayout layout_;
    int boxSprite_;
    int focusSprite_;
    bool shadow_ = true;
    bool checked_ = false;
};

}  // namespace UI
