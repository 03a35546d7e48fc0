#pragma once
// The node of the widget tree. Placement is absolute: the owner sets each child's position
// (relative to the parent's content) and client size; borders lie outside the client
// rectangle, and the scroll offset moves the content (own painting and children). Behaviour
// comes from the virtual operations below, whose defaults do nothing. A parent holds one
// reference per child; the tree is built, painted and fed events on the main thread only.
#include "ui/Geometry.h"
#include "ui/Handle.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace UI {

class Context;
class DragDropEntity;
class DrawContext;
class Font;
class FontRegistry;
class ISystemLayer;
class SpriteAtlas;
class WindowManager;

// The record every widget constructor and factory takes.
struct AllocationInfo {
    Context* context = nullptr;
    void* reserved = nullptr;  // null in every record
};

// A value stored under a name on a container; the container owns it.
class ContainerProperty {
public:
    virtual ~ContainerProperty() = default;
};

class Container {
public:
    // The flag byte.
    static constexpr uint8_t kVisible = 0x02;
    static constexpr uint8_t kEnabled = 0x04;
    static constexpr uint8_t kPopup = 0x08;
    static constexpr uint8_t kFontInherited = 0x10;
    static constexpr uint8_t kClipChildren = 0x20;
    static constexpr uint8_t kNewFlags = kVisible | kEnabled | kFontInherited;

    // Hit regions: column + 3 x row around the client rectangle (4 the client area, 1 the top
    // border), kOutside beyond the borders.
    static constexpr int kClientRegion = 4;
    static constexpr int kOutside = 9;

    // A grouping node that paints nothing; the handle holds the first reference.
    static Handle<Container> Create(const AllocationInfo& alloc);

    // The count starts at 0, the flags at kNewFlags, the font at "ui/font/main" (null when the
    // application has not registered it).
    explicit Container(const AllocationInfo& alloc);
    Container(const Container&) = delete;
    Container& operator=(const Container&) = delete;

    // Reference counting (UI::Handle); the release that reaches 0 destroys the container.
    void AddRef() { ++references_; }
    void Release();
    int32_t GetReferenceCount() const { return references_; }
    WeakRef* GetWeakRef() const { return weak_; }

    // Tree. AddChild appends the child as last child (top of the paint order, first in hit
    // testing), moving it from a former parent; a parentless child gains a reference.
    void AddChild(Container* child);
    template <class T> void AddChild(const Handle<T>& child)
    {
        AddChild(static_cast<Container*>(child.Get()));
    }
    // The same, but linked as first child (bottom of the paint order, last in hit testing).
    void AddChildFirst(Container* child);
    // Out of the parent's list without touching the reference or the parent pointer.
    void Unlink();
    // Unlinks and drops the parent's reference, which may destroy the container.
    void RemoveFromParent();
    Container* GetParent() const { return parent_; }
    Container* GetFirstChild() const { return firstChild_; }
    Container* GetLastChild() const { return lastChild_; }
    Container* GetPrevSibling() const { return prevSibling_; }
    Container* GetNextSibling() const { return nextSibling_; }
    // True when other is this container or lies below it; false for null.
    bool IsAncestorOf(const Container* other) const;

    // Geometry. The setters do nothing when the value is unchanged (exact comparison).
    void SetPosition(float x, float y);
    // Places the outer rectangle's corner: position = (x + left border, y + top border).
    void SetOuterPosition(float x, float y);
    void SetSize(float width, float height);
    // Client size = the outer size less the borders.
    void SetOuterSize(float width, float height);
    // Stored only: no notice, client size and position stay.
    void SetBorders(float left, float top, float right, float bottom);
    void SetPreferredSize(float width, float height);
    // Written by containers that scroll their content; no notice.
    void SetScrollOffset(float x, float y);
    Vec2 GetPosition() const { return position_; }
    Vec2 GetSize() const { return size_; }
    // The client size with the borders.
    Vec2 GetOuterSize() const
    {
        return {size_.x + borderLeft_ + borderRight_, size_.y + borderTop_ + borderBottom_};
    }
    // The outer rectangle's corner: the position less the left and top borders.
    Vec2 GetOuterPosition() const { return {position_.x - borderLeft_, position_.y - borderTop_}; }
    // Where the outer rectangle ends below: the next control of a column starts there.
    float GetOuterBottom() const { return position_.y + size_.y + borderBottom_; }
    Rect GetBorders() const { return {borderLeft_, borderTop_, borderRight_, borderBottom_}; }
    float GetBorderLeft() const { return borderLeft_; }
    float GetBorderTop() const { return borderTop_; }
    float GetBorderRight() const { return borderRight_; }
    float GetBorderBottom() const { return borderBottom_; }
    Vec2 GetScrollOffset() const { return scroll_; }
    Vec2 GetPreferredSize() const { return preferredSize_; }
    // Where this container's content origin lies in other's content coordinates (null: in
    // window pixels).
    Vec2 GetOriginRelativeTo(const Container* other) const;
    // The hit region of a point in this container's content coordinates.
    int GetRegion(float x, float y) const;

    // State. Disabling or hiding makes the window manager forget the whole subtree (pressed
    // buttons are cancelled, focus, hover, capture and drop target let go).
    void SetEnabled(bool enabled);
    void SetVisible(bool visible);
    bool IsEnabled() const { return (flags_ & kEnabled) != 0; }
    bool IsVisible() const { return (flags_ & kVisible) != 0; }
    bool IsEnabledInTree() const;
    bool IsVisibleInTree() const;
    // A popup is painted above the tree and offered mouse events before it.
    void SetPopup(bool popup);
    bool IsPopup() const { return (flags_ & kPopup) != 0; }
    void SetClipChildren(bool clip);
    bool GetClipChildren() const { return (flags_ & kClipChildren) != 0; }
    uint8_t GetFlags() const { return flags_; }

    // The look a control shows after OnEnabledChanged(state, ...): disabled on every false
    // notice, its own or an ancestor's (a disabled ancestor clears its own flag only after
    // its descendants are told), and on a true notice only when it and all its ancestors are
    // enabled. Every control that draws an enabled and a disabled look decides by this.
    bool LooksEnabled(bool state) const { return state && IsEnabledInTree(); }

    // Caption and font.
    const std::wstring& GetText() const { return text_; }
    // Always calls OnTextChanged, even for the same text.
    void SetText(const std::wstring& text);
    Font* GetFont() const { return font_; }
    // Null inherits the parent's font (and follows it from then on).
    void SetFont(Font* font);
    // Stores the font, tells the container, then passes it to the children that inherit.
    void ApplyFont(Font* font);
    // The line height of the container's font; 0 without one.
    float GetLineHeight() const;

    // The UI context's members (the window manager is null once the context is being
    // destroyed).
    Context* GetContext() const { return context_; }
    ISystemLayer* GetSystemLayer() const;
    WindowManager* GetWindowManager() const;
    SpriteAtlas& GetSpriteAtlas() const;
    FontRegistry& GetFontRegistry() const;

    // Owned values by name (byte-string comparison); null erases.
    ContainerProperty* GetProperty(const char* name) const;
    void SetProperty(const char* name, ContainerProperty* value);

    // Event and notification operations. x and y are in this container's content
    // coordinates; regions as GetRegion. A true result means handled; unhandled mouse and
    // key events go on to the parent.
    virtual int GetCursor(float x, float y);  // -1: no opinion
    virtual bool OnMouseDown(int region, int button, int clicks, float x, float y);
    virtual void OnMouseUp(int region, int button, bool cancelled, float x, float y);
    virtual bool OnMouseMove(int region, float x, float y);
    virtual bool OnMouseWheel(int region, float x, float y, int delta);
    virtual bool OnMouseEnter(int region, float x, float y);
    virtual void OnMouseLeave();
    virtual bool AcceptsDrag(DragDropEntity& entity);
    virtual void OnDragMove(DragDropEntity& entity, float x, float y);
    virtual void OnDragEnd();
    virtual bool OnDragOver(int region, DragDropEntity& entity, float x, float y);
    virtual void OnDrop(DragDropEntity& entity, float x, float y);
    virtual void OnDragLeave();
    virtual void OnFocusChanged(bool focused);
    virtual bool OnChar(int code);
    virtual bool OnKeyDown(int code, int modifiers);
    virtual void OnMoved(float x, float y);
    virtual void OnResized(float width, float height);
    virtual void OnPaint(DrawContext& dc);
    virtual void OnTextChanged();
    virtual void OnEnabledChanged(bool state, bool inherited);
    virtual void OnVisibilityChanged(bool state, bool inherited);
    virtual void OnTick(float seconds);
    virtual void OnFontChanged(Font* font);
    // The children that the paint walk visits after OnPaint, in paint order: null (the
    // default) for all of them. A container of many children of which only a few can show (a
    // scrolled column of charts) lists those, so that a frame costs what is on screen.
    virtual const std::vector<Container*>* GetChildrenToPaint();

    // Called when the container loses the keyboard focus.
    std::function<void()> FocusLostCallback;
    // Called with the container after every change of its own visible flag.
    std::function<void(Container*)> VisibilityCallback;
    // Called with the new preferred size.
    std::function<void(float, float)> PreferredSizeCallback;

protected:
    // Destruction goes through Release: the last reference destroys the container.
    virtual ~Container();

private:
    void Destroy();
    // What lies under the pointer may have changed (the window manager looks again).
    void NoteLayoutChange() const;
    template <class... Steps> void WalkChildren(const Steps&... steps);
    void Notify(uint8_t flag, bool state, bool inherited);
    void NotifyDescendants(uint8_t flag, bool state);
    void ForgetDescendants(uint8_t flag);
    void SetStateFlag(uint8_t flag, bool state);
    bool IsSetInTree(uint8_t flag) const;

    WeakRef* weak_ = nullptr;
    int32_t references_ = 0;
    Context* context_;
    Container* parent_ = nullptr;
    Container* firstChild_ = nullptr;
    Container* lastChild_ = nullptr;
    Container* prevSibling_ = nullptr;
    Container* nextSibling_ = nullptr;
    Vec2 preferredSize_;
    Vec2 position_;
    Vec2 size_;
    float borderLeft_ = 0;
    float borderTop_ = 0;
    float borderRight_ = 0;
    float borderBottom_ = 0;
    Vec2 scroll_;
    std::wstring text_;
    Font* font_ = nullptr;
    std::map<std::string, std::unique_ptr<ContainerProperty>> properties_;
    uint8_t flags_ = kNewFlags;
};

}  // namespace UI
