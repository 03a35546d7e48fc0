#pragma once
// The one-line text entry: the caption is the edited text, with a caret and a selection
// between an anchor and the caret, horizontal scrolling by whole characters, the clipboard
// through the system layer, a caret blinking on the frame ticks while focused, an optional
// icon at the right end and a hint shown while the text is empty. Enter is left to the
// containers above it.
#include "ui/TextLayout.h"
#include "ui/Window.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace UI {

class TickSubscription;

class Edit : public Window {
public:
    static constexpr int kTextCursor = 6;  // the system layer's text beam
    static constexpr uint32_t kIconTint = 0x7EFFFFFF;
    static constexpr uint32_t kUnfocusedSelectionTint = 0x4FFFFFFF;
    static constexpr float kScrollMargin = 10;  // the caret stays this far inside either edge
    static constexpr float kHintGap = 1;        // between the caret and the hint beside it

    // width is the client width; the height is the font's line height.
    static Handle<Edit> Create(const AllocationInfo& alloc, float x, float y, float width);
    explicit Edit(const AllocationInfo& alloc);

    // Character positions: 0 before the first character; -1 (or anything past the end) reads
    // as the end of the text and keeps following it.
    void SetSelection(int anchor, int caret);
    int GetAnchor() const { return Resolve(anchor_); }
    int GetCaret() const { return Resolve(caret_); }
    int GetSelectionStart() const;
    int GetSelectionEnd() const;
    int GetSelectionLength() const { return GetSelectionEnd() - GetSelectionStart(); }
    std::wstring GetSelectedText() const;
    // Replaces the selection, puts the caret after the new text and calls OnChange (also
    // when nothing changed).
    void ReplaceSelection(const std::wstring& text);
    int GetTextLength() const { return int(GetText().size()); }
    // The character boundary nearest to client x; -1 at or past the end of the text.
    int HitTest(float x) const;
    // The first character shown at the left edge.
    int GetFirstVisible() const { return firstVisible_; }
    bool IsCaretVisible() const;

    // A sprite drawn translucent at the right end (0: none); the text stops short of it.
    void SetIcon(int sprite) { icon_ = sprite; }
    void ClearIcon() { icon_ = 0; }
    // The hint shown while the text is empty.
    void SetTag(const std::wstring& tag) { tag_ = tag; }
    const std::wstring& GetTag() const { return tag_; }

    // The leading number of the text (0 when it has none).
    float GetFloat() const;
    int GetInt() const;
    // The text becomes the number in the default stream format (6 significant digits).
    void SetFloat(float value);
    void SetInt(int value);

    int GetCursor(float x, float y) override;
    bool OnMouseDown(int region, int button, int clicks, float x, float y) override;
    void OnMouseUp(int region, int button, bool cancelled, float x, float y) override;
    bool OnMouseMove(int region, float x, float y) override;
    void OnFocusChanged(bool focused) override;
    bool OnChar(int code) override;
    bool OnKeyDown(int code, int modifiers) override;
    void OnPaint(DrawContext& dc) override;
    void OnTextChanged() override;
    void OnEnabledChanged(bool state, bool inherited) override;
    void OnTick(float seconds) override;
    void OnFontChanged(Font* font) override;

    // Called after every change of the text: typing, pasting, cutting or SetText.
    std::function<void()> OnChange;

protected:
    ~Edit() override;

private:
    int Resolve(int32_t position) const;
    float Boundary(int32_t position) const { return boundaries_[size_t(Resolve(position))]; }
    bool HoldsCapture() const;
    bool IsFocused() const;
    void LayOut();
    void ReportChange();
    void Copy();
    void Paste();
    void Cut();
    void PaintText(DrawContext& dc, float scroll, bool focused);
    uint32_t HintColor() const;

    int caretSprite_;
    int selectionSprite_;
    std::wstring tag_;
    int32_t anchor_ = -1;
    int32_t caret_ = -1;
    int32_t firstVisible_ = 0;
    int icon_ = 0;
    float caretWidth_;
    float blink_ = 0;  // seconds since the caret was last reset
    TextLayout layout_;
    // Length + 1 pen positions: element i is the x of the boundary before character i.
    std::vector<float> boundaries_{0.0f};
    std::unique_ptr<TickSubscription> tick_;  // exactly while focused
    bool replacing_ = false;
};

}  // namespace UI
