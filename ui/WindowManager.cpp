/*
 * Routes system mouse and key events to a tree of containers and paints that tree, popups and any
 * dragged entity. Mouse events are turned into root content coordinates and go to the capture,
 * else to popups from the top, else to a hit test from the root. The container that takes an event
 * becomes the hover, and a press is kept per button so its container gets the release. While a
 * drag entity exists, moves go to drop candidates and OnDragOver, and a button-up drops.
 * Containers are held through weak handles and checked again after each callback, since handlers
 * may destroy containers or change the lists being walked.
 */
#include "ui/WindowManager.h"

#include "ui/DrawContext.h"
#include "ui/ISystemLayer.h"

namespace UI {
namespace {

// Maps an event to 1 (left), 2 (right), 3 (middle) or 0. The number keys pressed_ and is passed to
// the handlers.
int ButtonOf(int type)
{
    switch (type) {
    case kMouseLeftDown:
    case kMouseLeftUp:
    case kMouseLeftDoubleClick:
        return 1;
    case kMouseRightDown:
    case kMouseRightUp:
    case kMouseRightDoubleClick:
        return 2;
    case kMouseMiddleDown:
    case kMouseMiddleUp:
    case kMouseMiddleDoubleClick:
        return 3;
    default:
        return 0;
    }
}

bool IsButtonUp(int type)
{
    return type == kMouseLeftUp || type == kMouseRightUp || type == kMouseMiddleUp;
}

// Relies on the three down types, and the three double-click types, each being consecutive in the
// event enum.
bool IsPress(int type)
{
    return (type >= kMouseLeftDown && type <= kMouseMiddleDown) ||
           (type >= kMouseLeftDoubleClick && type <= kMouseMiddleDoubleClick);
}

// Used to skip disabled or hidden containers and to ignore results from handlers that disabled or
// hid their own container.
bool IsLive(const Container* c)
{
    return c->IsEnabledInTree() && c->IsVisibleInTree();
}

Vec2 Minus(Vec2 a, Vec2 b)
{
    return {a.x - b.x, a.y - b.y};
}

}  // namespace

TickSubscription::~TickSubscription()
{
    // The manager clears manager_ when it is destroyed first, so this unlinks only while the
    // manager still exists.
    if (manager_) manager_->Unsubscribe(*this);
}

// At rest tickCursor_ is end(), which no subscription's node equals, so Unsubscribe outside Tick
// erases directly.
WindowManager::WindowManager(ISystemLayer* system) : system_(system), tickCursor_(ticks_.end()) {}

WindowManager::~WindowManager()
{
    entity_.reset();
    // The subscriptions outlive the list; with a null manager their destructors leave it alone.
    for (TickSubscription* subscription : ticks_) subscription->manager_ = nullptr;
    ticks_.clear();
    tickCursor_ = ticks_.end();
    // Containers that only the map kept alive are destroyed here and forget themselves.
    PressedButtons pressed = std::move(pressed_);
    // The member map is already empty when the local's handles are dropped at the end of this
    // destructor.
    pressed_.clear();
}

void WindowManager::SetRoot(Container* root)
{
    root_ = WeakHandle(root);
}

void WindowManager::SetFocus(Container* container)
{
    // Setting the current focus again sends no notifications.
    if (container == focus_.Get()) return;
    const WeakHandle next(container);
    const WeakHandle previous = std::move(focus_);
    // focus_ is cleared before OnFocusChanged(false), so the old container sees itself unfocused,
    // and a SetFocus made from its handler starts from empty focus.
    focus_.Reset();
    if (Container* old = previous.Get()) {
        old->OnFocusChanged(false);
        // previous is checked again because OnFocusChanged may have destroyed the container.
        if (previous.Get() && old->FocusLostCallback) {
            const auto callback = old->FocusLostCallback;  // may destroy the container
            callback();
        }
    }
    // The new target is read again because the callbacks above may have destroyed it; then focus
    // stays empty.
    Container* target = next.Get();
    if (!target) return;
    focus_ = next;
    target->OnFocusChanged(true);
}

void WindowManager::SetCapture(Container* container)
{
    if (container) {
        // Captures nest by count and the first container keeps the capture. SetCapture(A),
        // SetCapture(B), SetCapture(nullptr) leaves A captured with a count of 1. A second null
        // releases it, and the count never drops below zero.
        if (!capture_.Get()) capture_ = WeakHandle(container);
        ++captureCount_;
        return;
    }
    if (--captureCount_ <= 0) {
        captureCount_ = 0;
        capture_.Reset();
    }
}

void WindowManager::SetPopup(Container* container, bool popup)
{
    if (popup) {
        // There is no duplicate check, so a container added twice needs two removals. Later
        // entries are on top: they are offered input first and painted last.
        popups_.push_back(container);
        return;
    }
    for (auto it = popups_.begin(); it != popups_.end(); ++it) {
        if (*it != container) continue;
        popups_.erase(it);
        return;
    }
}

std::unique_ptr<TickSubscription> WindowManager::SubscribeTick(Container* container)
{
    std::unique_ptr<TickSubscription> subscription(new TickSubscription(this, container));
    // A subscription added during Tick goes in front of the cursor, so it first ticks at the next
    // Tick. The stored position lets Unsubscribe erase without a search.
    ticks_.push_front(subscription.get());
    subscription->node_ = ticks_.begin();
    return subscription;
}

void WindowManager::Unsubscribe(TickSubscription& subscription)
{
    // A container unsubscribing from inside its own OnTick: Tick unlinks the node afterwards.
    if (subscription.node_ == tickCursor_) {
        // Erasing the node under tickCursor_ would break the loop's advance.
        tickRemoved_ = true;
        return;
    }
    ticks_.erase(subscription.node_);
}

void WindowManager::Tick(float seconds)
{
    tickCursor_ = ticks_.begin();
    while (tickCursor_ != ticks_.end()) {
        (*tickCursor_)->container_->OnTick(seconds);
        // The cursor moves on before the erase so that it never points at a removed node.
        const auto ticked = tickCursor_++;
        if (tickRemoved_) {
            ticks_.erase(ticked);
            tickRemoved_ = false;
        }
    }
    // This runs after every subscriber has ticked, so moves made by OnTick handlers are seen by
    // the pointer once per tick.
    if (layoutChanged_) RefreshPointer();
}

// Replays the last window point as a move and a cursor query, so hover and cursor follow
// containers that moved under a still pointer.
void WindowManager::RefreshPointer()
{
    // A press, a capture or a drag follows the pointer's own moves only.
    if (pointerKnown_ && !entity_ && pressed_.empty() && !capture_.Get()) {
        const Vec2 at = lastWindowPoint_;
        OnMouse(kMouseMove, at.x, at.y, 0);
        OnMouse(kMouseCursorQuery, at.x, at.y, 0);
    }
    // Cleared last: what the handlers changed in answer to the pointer needs no second round.
    layoutChanged_ = false;
}

Vec2 WindowManager::ToContent(const Container* container, Vec2 point) const
{
    // Turns a root content point into the container's content coordinates.
    return Minus(point, container->GetOriginRelativeTo(root_.Get()));
}

void WindowManager::Forget(Container* container)
{
    for (auto entry = pressed_.begin(); entry != pressed_.end();) {
        if (entry->second.Get() != container) {
            ++entry;
            continue;
        }
        // The press is released as cancelled. The search restarts from the beginning because the
        // handler may have changed the map.
        ReleaseButton(entry, true, lastMouse_);
        entry = pressed_.begin();  // the release may have changed the map
    }
    if (focus_.Get() == container) SetFocus(nullptr);
    if (hover_.Get() == container) LeaveHover();
    if (dropTarget_.Get() == container) LeaveDropTarget();
    if (capture_.Get() == container) {
        // A nested capture is dropped in full: the count goes to zero whatever its depth.
        capture_.Reset();
        captureCount_ = 0;
    }
}

void WindowManager::ReleaseButton(PressedButtons::iterator entry, bool cancelled, Vec2 point)
{
    const int button = entry->first;
    // The handle is moved out and the entry erased before OnMouseUp. The container stays alive
    // through the call, and a re-entrant press or Forget no longer finds the entry.
    const Handle<Container> container = std::move(entry->second);
    pressed_.erase(entry);
    const Vec2 c = ToContent(container.Get(), point);
    container->OnMouseUp(container->GetRegion(c.x, c.y), button, cancelled, c.x, c.y);
}

void WindowManager::CancelPressedButtons()
{
    while (!pressed_.empty()) ReleaseButton(pressed_.begin(), true, lastMouse_);
}

void WindowManager::LeaveHover()
{
    Container* hover = hover_.Get();
    // hover_ is cleared before OnMouseLeave, so a re-entrant LeaveHover does not notify twice.
    hover_.Reset();
    if (hover) hover->OnMouseLeave();
}

void WindowManager::LeaveDropTarget()
{
    Container* target = dropTarget_.Get();
    dropTarget_.Reset();
    if (target) target->OnDragLeave();
}

bool WindowManager::OnKey(int code, int modifiers, int kind)
{
    // Esc calls a drag off and goes no further: the screen under the drag would take it as its
    // own Esc (the monitoring screen leaves for the application list).
    if (entity_ && code == kKeyEscape && kind == kKeyEventDown) {
        CancelDrag();
        return true;
    }
    // On every key event the drop target is asked again at the last mouse point, and it is left if
    // it refuses.
    RecheckDropTarget();
    if (kind != kKeyEventDown && kind != kKeyEventChar) return false;
    auto deliver = [&](Container* c) {
        return kind == kKeyEventDown ? c->OnKeyDown(code, modifiers) : c->OnChar(code);
    };
    if (!focus_.Get()) {
        // With no focus the root still sees the key, but its answer is ignored and the key counts
        // as unhandled.
        if (Container* root = root_.Get()) deliver(root);
        return false;
    }
    // The key bubbles from the focus through its parents until one handler returns true. The
    // Handle keeps each container alive while its handler runs.
    for (Handle<Container> c(focus_.Get()); c; c = Handle<Container>(c->GetParent()))
        if (deliver(c.Get())) return true;
    return false;
}

void WindowManager::RecheckDropTarget()
{
    Container* target = dropTarget_.Get();
    if (!target || !entity_) return;
    const Vec2 c = ToContent(target, lastMouse_);
    if (!target->OnDragOver(target->GetRegion(c.x, c.y), *entity_, c.x, c.y)) LeaveDropTarget();
}

bool WindowManager::OnMouse(int type, float x, float y, int wheel)
{
    Container* root = root_.Get();
    Vec2 p{x, y};
    if (root)
        p = Minus(p, {root->GetPosition().x + root->GetScrollOffset().x,
                      root->GetPosition().y + root->GetScrollOffset().y});
    lastMouse_ = p;
    lastWindowPoint_ = {x, y};
    pointerKnown_ = true;

    if (IsButtonUp(type)) {
        // During a drag any button-up drops, whatever button was pressed.
        if (entity_) return Drop();
        const auto entry = pressed_.find(ButtonOf(type));
        // A release with no recorded press for that button is not consumed.
        if (entry == pressed_.end()) return false;
        // The press's container gets the release wherever the mouse is now.
        ReleaseButton(entry, false, p);
        return true;
    }

    if (entity_ && type == kMouseMove) {
        // The candidates are copied because OnDragMove may end the drag and clear the list.
        // entity_ is checked for each candidate for the same reason.
        const std::vector<WeakHandle> candidates = dropCandidates_;
        for (const WeakHandle& candidate : candidates) {
            Container* c = candidate.Get();
            if (!c || !entity_) continue;
            const Vec2 q = ToContent(c, p);
            c->OnDragMove(*entity_, q.x, q.y);
        }
    }
    // A capture receives every event, and popups and hit testing are bypassed.
    if (Container* capture = capture_.Get())
        return DeliverMouse(capture, type, ToContent(capture, p), wheel);
    if (OfferToPopups(type, x, y, wheel)) return true;
    if (root && HitTest(root, type,
                        {p.x + root->GetScrollOffset().x, p.y + root->GetScrollOffset().y}, wheel))
        return true;
    // An unanswered cursor query keeps the hover; any other unhandled event leaves both hover and
    // drop target.
    if (type == kMouseCursorQuery) return false;
    LeaveHover();
    LeaveDropTarget();
    return false;
}

bool WindowManager::OfferToPopups(int type, float x, float y, int wheel)
{
    // By index: a handler may add or remove popups.
    for (size_t i = popups_.size(); i-- > 0;) {
        // The index is checked again each time because a handler may have shrunk the list.
        if (i >= popups_.size()) continue;
        Container* popup = popups_[i];
        if (!IsLive(popup)) continue;
        // Popups are placed absolutely: the window point less the parent chain's origins.
        const Vec2 parent =
            popup->GetParent() ? popup->GetParent()->GetOriginRelativeTo(nullptr) : Vec2{};
        // Popups use the raw window point x, y, not p, less the absolute origin of their parent
        // and their own position.
        const Vec2 q = Minus(Minus({x, y}, parent), popup->GetPosition());
        if (HitTest(popup, type, q, wheel)) return true;
    }
    return false;
}

bool WindowManager::HitTest(Container* container, int type, Vec2 q, int wheel)
{
    const Vec2 size = container->GetSize();
    // The hit box includes the border margins outside the client area: with width 100 and borders
    // 4 on each side, x from -4 to 103 is inside.
    if (q.x < -container->GetBorderLeft() || q.x >= size.x + container->GetBorderRight() ||
        q.y < -container->GetBorderTop() || q.y >= size.y + container->GetBorderBottom())
        return false;
    const Vec2 c = Minus(q, container->GetScrollOffset());
    // Children are tried last to first, so the one painted on top gets the event first. Popups are
    // skipped because OfferToPopups handles them. The Handle keeps the current child alive, so its
    // previous sibling can still be read after its handler.
    for (Handle<Container> child(container->GetLastChild()); child;
         child = Handle<Container>(child->GetPrevSibling())) {
        if (child->IsPopup() || !IsLive(child.Get())) continue;
        if (HitTest(child.Get(), type, Minus(c, child->GetPosition()), wheel)) return true;
    }
    // Only when no child takes the event does the container itself get it.
    return DeliverMouse(container, type, c, wheel);
}

bool WindowManager::DeliverMouse(Container* container, int type, Vec2 c, int wheel)
{
    const int region = container->GetRegion(c.x, c.y);
    const WeakHandle hold(container);

    if (entity_) {
        if (type != kMouseMove) return false;
        // A container that refuses returns false, so the hit test goes on to its parent. One that
        // accepts, and is still alive and live, replaces the previous drop target.
        const bool accepted = container->OnDragOver(region, *entity_, c.x, c.y);
        if (accepted && hold.Get() && IsLive(container)) {
            Container* old = dropTarget_.Get();
            if (old && old != container) LeaveDropTarget();
            if (hold.Get()) dropTarget_ = hold;
        }
        return accepted;
    }

    int cursor = -1;
    const bool handled = CallMouseHandler(container, type, region, c, wheel, cursor);
    if (handled && hold.Get() && IsLive(container)) {
        if (IsPress(type))
            pressed_.try_emplace(ButtonOf(type), container);  // an earlier press stays
        // A cursor query sets the system cursor and never changes the hover.
        if (type == kMouseCursorQuery) {
            if (system_) system_->SetCursor(cursor);
            return true;
        }
        EnterHover(container, region, c);
    }
    if (entity_) {
        // A drag started inside the handler: the presses that led to it are withdrawn.
        CancelPressedButtons();
        LeaveHover();
    }
    return handled;
}

bool WindowManager::CallMouseHandler(Container* container, int type, int region, Vec2 c, int wheel,
                                     int& cursor)
{
    switch (type) {
    case kMouseLeftDown:
    case kMouseRightDown:
    case kMouseMiddleDown:
        return container->OnMouseDown(region, ButtonOf(type), 1, c.x, c.y);
    case kMouseLeftDoubleClick:
    case kMouseRightDoubleClick:
    case kMouseMiddleDoubleClick:
        return container->OnMouseDown(region, ButtonOf(type), 2, c.x, c.y);
    case kMouseMove:
        return container->OnMouseMove(region, c.x, c.y);
    case kMouseWheel:
        return container->OnMouseWheel(region, c.x, c.y, wheel);
    case kMouseCursorQuery:
        // -1 means no cursor from this container, so the query goes on to the parent.
        cursor = container->GetCursor(c.x, c.y);
        return cursor != -1;
    default:
        return false;
    }
}

void WindowManager::EnterHover(Container* container, int region, Vec2 c)
{
    // Entering the same container again sends no second OnMouseEnter.
    if (hover_.Get() == container) return;
    const WeakHandle hold(container);
    LeaveHover();
    // OnMouseLeave on the old hover may have destroyed this container.
    if (!hold.Get()) return;
    hover_ = hold;
    container->OnMouseEnter(region, c.x, c.y);
}

bool WindowManager::Drop()
{
    // The entity moves to a local, so entity_ is null during OnDrop and the entity lives until
    // Drop returns. Drop always consumes the button-up.
    const std::unique_ptr<DragDropEntity> entity = std::move(entity_);
    if (Container* target = dropTarget_.Get()) {
        dropTarget_.Reset();
        const Vec2 c = ToContent(target, lastMouse_);
        target->OnDrop(*entity, c.x, c.y);
    }
    EndDragForCandidates();
    return true;
}

void WindowManager::CancelDrag()
{
    // Clearing entity_ first makes the leave and end notifications run with no drag active.
    const std::unique_ptr<DragDropEntity> entity = std::move(entity_);
    LeaveDropTarget();
    EndDragForCandidates();
}

void WindowManager::EndDragForCandidates()
{
    // The list is moved out first, so a drag started from OnDragEnd builds a fresh list that is
    // not cleared here.
    const std::vector<WeakHandle> candidates = std::move(dropCandidates_);
    dropCandidates_.clear();
    for (const WeakHandle& candidate : candidates)
        if (Container* c = candidate.Get()) c->OnDragEnd();
}

void WindowManager::StartDrag(std::unique_ptr<DragDropEntity> entity)
{
    entity_ = std::move(entity);
    dropCandidates_.clear();
    Container* root = root_.Get();
    // Only the root is checked as live in the whole tree. Below it the walk descends only through
    // enabled, visible containers, so each child's own flags are enough.
    if (!root || !IsLive(root) || !entity_) return;
    if (root->AcceptsDrag(*entity_)) dropCandidates_.emplace_back(root);
    for (Container* child = root->GetFirstChild(); child; child = child->GetNextSibling())
        CollectDropCandidates(child);
}

void WindowManager::CollectDropCandidates(Container* container)
{
    if (!container->IsEnabled() || !container->IsVisible() || !entity_) return;
    // Pre-order: a container is listed before its children, popups included.
    if (container->AcceptsDrag(*entity_)) dropCandidates_.emplace_back(container);
    for (Container* child = container->GetFirstChild(); child; child = child->GetNextSibling())
        CollectDropCandidates(child);
}

void WindowManager::Paint(DrawContext& dc)
{
    Container* root = root_.Get();
    // The root tree is painted first, then popups in list order over it, then the drag entity over
    // everything.
    if (root && root->IsVisibleInTree()) PaintTree(dc, root);
    for (size_t i = 0; i < popups_.size(); ++i) {
        Container* popup = popups_[i];
        if (!popup->IsVisibleInTree()) continue;
        const Vec2 parent =
            popup->GetParent() ? popup->GetParent()->GetOriginRelativeTo(nullptr) : Vec2{};
        dc.PushOrigin(parent.x, parent.y);
        PaintTree(dc, popup);
        dc.PopOrigin();
    }
    if (!entity_) return;
    // The inverse of OnMouse's conversion: root content coordinates are taken back to window
    // coordinates, so the entity follows the pointer.
    Vec2 at = lastMouse_;
    if (root) {
        at.x += root->GetPosition().x + root->GetScrollOffset().x;
        at.y += root->GetPosition().y + root->GetScrollOffset().y;
    }
    dc.PushOrigin(at.x, at.y);
    entity_->Paint(dc);
    dc.PopOrigin();
}

void WindowManager::PaintTree(DrawContext& dc, Container* container)
{
    const Vec2 position = container->GetPosition(), scroll = container->GetScrollOffset();
    // The pushed origin includes the scroll offset, so the container's own painting and its
    // children share the scrolled frame.
    dc.PushOrigin(position.x + scroll.x, position.y + scroll.y);
    container->OnPaint(dc);
    const bool clip = container->GetClipChildren();
    // The clip is pushed after OnPaint, so it limits only the children, to the client rectangle at
    // (-scroll) in the scrolled frame.
    if (clip) dc.PushClip({-scroll.x, -scroll.y}, container->GetSize());
    // The container and its parents are visible, or the walk would not be here.
    if (const std::vector<Container*>* some = container->GetChildrenToPaint()) {
        for (Container* child : *some)
            if (!child->IsPopup() && child->IsVisible()) PaintTree(dc, child);
    } else {
        for (Container* child = container->GetFirstChild(); child; child = child->GetNextSibling())
            if (!child->IsPopup() && child->IsVisible()) PaintTree(dc, child);
    }
    // Pops mirror the pushes in reverse order, so the origin and clip stacks come out balanced.
    if (clip) dc.PopClip();
    dc.PopOrigin();
}

}  // namespace UI
