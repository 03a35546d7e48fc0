#pragma once
// Turns the platform layer's key and mouse calls into calls of the containers' virtual
// operations and paints the tree once per frame. It keeps the root, the keyboard focus, the
// container under the mouse (hover), the mouse capture, the pressed buttons, the popups, the
// drag-and-drop state and the containers ticked every frame. Its lasting slots are weak
// cells: containers that go away, are hidden or are disabled are forgotten.
#include "ui/Container.h"
#include "ui/DragDropEntity.h"
#include "ui/KeyCodes.h"

#include <list>
#include <map>
#include <memory>
#include <vector>

namespace UI {

class DrawContext;
class ISystemLayer;
class WindowManager;

// The first argument of OnMouse.
enum MouseEventType : int {
    kMouseLeftDown = 0,
    kMouseRightDown = 1,
    kMouseMiddleDown = 2,
    kMouseLeftUp = 3,
    kMouseRightUp = 4,
    kMouseMiddleUp = 5,
    kMouseMove = 6,
    kMouseWheel = 7,
    kMouseCursorQuery = 8,  // after every mouse event, so that the cursor shape follows
    kMouseLeftDoubleClick = 9,
    kMouseRightDoubleClick = 10,
    kMouseMiddleDoubleClick = 11,
};

// The third argument of OnKey.
enum KeyEventKind : int { kKeyEventUp = 0, kKeyEventDown = 1, kKeyEventChar = 2 };

// While it exists its container's OnTick runs every frame; destroying it unsubscribes, also
// from inside that OnTick. It holds no reference to the container.
class TickSubscription {
public:
    ~TickSubscription();
    TickSubscription(const TickSubscription&) = delete;
    TickSubscription& operator=(const TickSubscription&) = delete;

private:
    friend class WindowManager;
    TickSubscription(WindowManager* manager, Container* container)
        : manager_(manager),
          container_(container)
    {
    }

    WindowManager* manager_;  // null once the manager is gone
    std::list<TickSubscription*>::iterator node_;
    Container* container_;
};

class WindowManager {
public:
    explicit WindowManager(ISystemLayer* system);
    virtual ~WindowManager();
    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;

    void SetRoot(Container* root);
    Container* GetRoot() const { return root_.Get(); }
    Container* GetFocus() const { return focus_.Get(); }
    Container* GetHover() const { return hover_.Get(); }
    Container* GetCapture() const { return capture_.Get(); }
    Container* GetDropTarget() const { return dropTarget_.Get(); }

    // Focus does not follow clicks by itself; widgets ask for it. The old focus is told
    // (and its focus-lost callback called) before the new one.
    void SetFocus(Container* container);
    // Nested: the first holder keeps the capture until as many nulls as captures came.
    void SetCapture(Container* container);
    int GetCaptureCount() const { return captureCount_; }
    // Registers (appends) or removes the first entry; used by Container::SetPopup.
    void SetPopup(Container* container, bool popup);
    const std::vector<Container*>& GetPopups() const { return popups_; }

    // The newest subscriber is ticked first; one added during Tick from the next Tick on.
    std::unique_ptr<TickSubscription> SubscribeTick(Container* container);
    void Tick(float seconds);
    size_t GetTickCount() const { return ticks_.size(); }

    // code, modifiers (kModifier... bits), kind (KeyEventKind); true when handled.
    virtual bool OnKey(int code, int modifiers, int kind);
    // type (MouseEventType), window pixels, wheel step (+1 or -1); true when handled.
    virtual bool OnMouse(int type, float x, float y, int wheel);

    // Takes the entity; asks the tree who accepts it. The next button release drops it; Esc
    // cancels it (no drop, the candidates told that it ended).
    void StartDrag(std::unique_ptr<DragDropEntity> entity);
    DragDropEntity* GetDragEntity() const { return entity_.get(); }

    void Paint(DrawContext& dc);

    // Lets go of everything held for the container: pressed buttons (cancelled), focus,
    // hover, drop target and capture.
    void Forget(Container* container);

    // A container moved, changed its size, scroll offset, visibility or enabled state, or its
    // place in the tree: what lies under the pointer may have changed with it. After the next
    // Tick the resting pointer is delivered again where it last was (a move and a cursor
    // query), so that the hover and the cursor follow what is under it now.
    void NoteLayoutChange() { layoutChanged_ = true; }

private:
    friend class TickSubscription;
    using PressedButtons = std::map<int, Handle<Container>>;

    void Unsubscribe(TickSubscription& subscription);
    void ReleaseButton(PressedButtons::iterator entry, bool cancelled, Vec2 point);
    void CancelPressedButtons();
    void LeaveHover();
    void LeaveDropTarget();
    bool Drop();
    void CancelDrag();
    void EndDragForCandidates();
    bool OfferToPopups(int type, float x, float y, int wheel);
    bool HitTest(Container* container, int type, Vec2 q, int wheel);
    bool DeliverMouse(Container* container, int type, Vec2 c, int wheel);
    bool CallMouseHandler(Container* container, int type, int region, Vec2 c, int wheel,
                          int& cursor);
    void EnterHover(Container* container, int region, Vec2 c);
    void RecheckDropTarget();
    void RefreshPointer();
    void CollectDropCandidates(Container* container);
    void PaintTree(DrawContext& dc, Container* container);
    // A point of the root's content in the container's content coordinates.
    Vec2 ToContent(const Container* container, Vec2 point) const;

    std::vector<WeakHandle> dropCandidates_;
    ISystemLayer* system_;
    WeakHandle root_;
    WeakHandle focus_;
    WeakHandle hover_;
    WeakHandle capture_;
    WeakHandle dropTarget_;
    PressedButtons pressed_;
    std::vector<Container*> popups_;
    std::list<TickSubscription*> ticks_;
    std::list<TickSubscription*>::iterator tickCursor_;
    std::unique_ptr<DragDropEntity> entity_;
    Vec2 lastMouse_;
    Vec2 lastWindowPoint_;  // the same in window pixels
    int captureCount_ = 0;
    bool tickRemoved_ = false;
    bool pointerKnown_ = false;  // a mouse event has come
    bool layoutChanged_ = false;
};

}  // namespace UI
