#pragma once
// A window with a title bar above its client area, moved by a left-button drag wherever no
// child takes the press, with Tab, Up and Down moving the focus between its children and
// Enter and Escape closing it through the close callback (result 0 and 1).
#include "ui/Window.h"

#include <functional>

namespace UI {

class Font;

class Dialog : public Window {
public:
    static constexpr int kResultOk = 0;
    static constexpr int kResultCancel = 1;

    static Handle<Dialog> Create(const AllocationInfo& alloc, float width, float height);
    // Frame "ui/dialog" (its margins become the borders), title sprite "ui/title", title font
    // the container's font; no title bar until SetTitleFont.
    explicit Dialog(const AllocationInfo& alloc);

    // Adds the font's line height to the top border: the title bar is the top border beyond
    // the title sprite's top margin. Each call adds it again.
    void SetTitleFont(Font* font);
    Font* GetTitleFont() const { return titleFont_; }
    void SetMovable(bool movable) { movable_ = movable; }
    // The close callback with the result, then out of the parent (which may destroy it).
    void Close(int result);
    // The title bar's height.
    float GetTitleHeight() const;

    // Escape: Close(1). Enter: Close(0). Derived dialogs replace them.
    virtual void OnCancel();
    virtual void OnOk();

    bool OnMouseDown(int region, int button, int clicks, float x, float y) override;
    void OnMouseUp(int region, int button, bool cancelled, float x, float y) override;
    bool OnMouseMove(int region, float x, float y) override;
    bool OnKeyDown(int code, int modifiers) override;
    void OnPaint(DrawContext& dc) override;

    // Called with the result code when the dialog closes.
    std::function<void(int)> CloseCallback;

protected:
    ~Dialog() override = default;

private:
    bool HoldsCapture();
    bool IsActive() const;
    void MoveFocus(int code);

    Vec2 anchor_;
    Font* titleFont_;
    int titleSprite_;
    bool movable_ = true;
};

}  // namespace UI
