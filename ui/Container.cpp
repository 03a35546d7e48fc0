/*
 * Implements the widget tree node: reference counting with weak cells, the sibling-linked child
 * list, geometry setters that report layout changes to the window manager, and flag changes that
 * notify the whole subtree. A parent's reference on each child is taken in AddChild or
 * AddChildFirst and dropped in RemoveFromParent or Destroy. Calls that may run handlers hold a
 * WeakHandle and check it again afterwards, since any handler may destroy the container;
 * WalkChildren applies the same checks to each child. The window manager is reached through the
 * context and may be null, so each use is guarded.
 */
#include "ui/Container.h"

#include "ui/Context.h"
#include "ui/Font.h"
#include "ui/WindowManager.h"

#include <vector>

namespace UI {

// A null container gives an empty handle; otherwise each handle counts as one holder of the
// container's cell, so the cell outlives the container while handles remain.
WeakHandle::WeakHandle(Container* container)
{
    if (!container) return;
    cell_ = container->GetWeakRef();
    ++cell_->holders;
}

// Whichever comes second, the last handle or Destroy, frees the cell: here when the target is
// already cleared, in Destroy when no holders remain.
void WeakHandle::Reset()
{
    WeakRef* cell = std::exchange(cell_, nullptr);
    if (cell && --cell->holders == 0 && !cell->target) delete cell;
}

Handle<Container> Container::Create(const AllocationInfo& alloc)
{
    return MakeHandle<Container>(alloc);
}

Container::Container(const AllocationInfo& alloc) : context_(alloc.context)
{
    if (context_) font_ = context_->GetFontRegistry().Find("ui/font/main");
    // Last, so that nothing can throw once the cell exists.
    weak_ = new WeakRef{0, this};
}

Container::~Container() = default;

void Container::Release()
{
    if (--references_ == 0) Destroy();
}

void Container::Destroy()
{
    // Held by its own destruction: a handler called from here that takes and drops a handle
    // cannot start it a second time.
    references_ = 1;
    if (WindowManager* manager = GetWindowManager()) manager->Forget(this);
    // Unlink runs while parent_ still points here, so it advances firstChild_; clearing parent_
    // first would leave firstChild_ unchanged and the loop would never end. Each child loses the
    // reference this container held, which may destroy it.
    while (Container* child = firstChild_) {
        child->Unlink();
        child->parent_ = nullptr;
        child->Release();
    }
    if (WindowManager* manager = GetWindowManager(); manager && IsPopup())
        manager->SetPopup(this, false);
    // Handles that still hold the cell now see no target.
    weak_->target = nullptr;
    if (weak_->holders == 0) delete weak_;
    delete this;
}

void Container::AddChild(Container* child)
{
    // Appending the current last child again changes nothing. A child already elsewhere in this
    // list is unlinked and appended, keeping its one reference.
    if (!child || lastChild_ == child) return;
    if (child->parent_)
        child->Unlink();  // the old parent's reference moves with it
    else
        child->AddRef();
    child->parent_ = this;
    child->prevSibling_ = lastChild_;
    if (lastChild_)
        lastChild_->nextSibling_ = child;
    else
        firstChild_ = child;
    lastChild_ = child;
    NoteLayoutChange();
}

void Container::AddChildFirst(Container* child)
{
    if (!child || firstChild_ == child) return;
    if (child->parent_)
        child->Unlink();
    else
        child->AddRef();
    child->parent_ = this;
    child->nextSibling_ = firstChild_;
    if (firstChild_)
        firstChild_->prevSibling_ = child;
    else
        lastChild_ = child;
    firstChild_ = child;
    NoteLayoutChange();
}

void Container::Unlink()
{
    // The parent's end pointers change only when this container is the current end, so a container
    // outside any list leaves its parent untouched.
    if (prevSibling_)
        prevSibling_->nextSibling_ = nextSibling_;
    else if (parent_ && parent_->firstChild_ == this)
        parent_->firstChild_ = nextSibling_;
    if (nextSibling_)
        nextSibling_->prevSibling_ = prevSibling_;
    else if (parent_ && parent_->lastChild_ == this)
        parent_->lastChild_ = prevSibling_;
    prevSibling_ = nullptr;
    nextSibling_ = nullptr;
}

void Container::RemoveFromParent()
{
    if (!parent_) return;
    // The layout notice comes before Release because the container may no longer exist after it.
    NoteLayoutChange();
    Unlink();
    parent_ = nullptr;
    Release();
}

bool Container::IsAncestorOf(const Container* other) const
{
    for (; other; other = other->parent_)
        if (other == this) return true;
    return false;
}

void Container::SetPosition(float x, float y)
{
    if (position_.x == x && position_.y == y) return;
    position_ = {x, y};
    NoteLayoutChange();
    OnMoved(x, y);
}

void Container::SetOuterPosition(float x, float y)
{
    // Example: borders left 2 and top 20, SetOuterPosition(10, 10) gives position (12, 30).
    SetPosition(x + borderLeft_, y + borderTop_);
}

void Container::SetSize(float width, float height)
{
    if (size_.x == width && size_.y == height) return;
    size_ = {width, height};
    NoteLayoutChange();
    OnResized(width, height);
}

void Container::SetOuterSize(float width, float height)
{
    // Example: outer 100 by 80 with borders 2, 20, 2, 2 gives a client size of 96 by 56.
    SetSize(width - borderLeft_ - borderRight_, height - borderTop_ - borderBottom_);
}

void Container::SetScrollOffset(float x, float y)
{
    if (scroll_.x == x && scroll_.y == y) return;
    scroll_ = {x, y};
    NoteLayoutChange();
}

void Container::SetBorders(float left, float top, float right, float bottom)
{
    // Position and client size stay, so the outer rectangle grows or shrinks around them; neither
    // OnMoved nor OnResized is called.
    borderLeft_ = left;
    borderTop_ = top;
    borderRight_ = right;
    borderBottom_ = bottom;
    NoteLayoutChange();  // the outer rectangle takes the events
}

void Container::SetPreferredSize(float width, float height)
{
    if (preferredSize_.x == width && preferredSize_.y == height) return;
    preferredSize_ = {width, height};
    // Only the callback hears of this; no layout notice is sent.
    if (PreferredSizeCallback) PreferredSizeCallback(width, height);
}

namespace {

// Position plus scroll offset over the container and all its ancestors.
Vec2 ContentOriginSum(const Container* c)
{
    Vec2 sum;
    for (; c; c = c->GetParent()) {
        sum.x += c->GetPosition().x + c->GetScrollOffset().x;
        sum.y += c->GetPosition().y + c->GetScrollOffset().y;
    }
    return sum;
}

// 0, 1, 2 for the near border, the client span and the far border; -1 outside.
int Band(float q, float nearBorder, float extent, float farBorder)
{
    // Example with borders 2 and 3 and extent 100: q = -1 gives 0, 50 gives 1, 101 gives 2, while
    // -3 and 103 give -1.
    if (q < -nearBorder) return -1;
    if (q < 0) return 0;
    if (q < extent) return 1;
    if (q < extent + farBorder) return 2;
    return -1;
}

}  // namespace

Vec2 Container::GetOriginRelativeTo(const Container* other) const
{
    // Example: if this container's sum is (13, 19) and other's is (10, 15), the result is (3, 4).
    const Vec2 mine = ContentOriginSum(this), theirs = ContentOriginSum(other);
    return {mine.x - theirs.x, mine.y - theirs.y};
}

int Container::GetRegion(float x, float y) const
{
    // The scroll offset is added back, so the bands are measured against the unscrolled client
    // rectangle.
    const int column = Band(x + scroll_.x, borderLeft_, size_.x, borderRight_);
    const int row = Band(y + scroll_.y, borderTop_, size_.y, borderBottom_);
    if (column < 0 || row < 0) return kOutside;
    // Example: column 1 and row 0 give 1, the top border; the corners give 0, 2, 6 and 8, so no
    // region reaches 9.
    return column + 3 * row;
}

void Container::SetEnabled(bool enabled)
{
    SetStateFlag(kEnabled, enabled);
}

void Container::SetVisible(bool visible)
{
    if (IsVisible() == visible) return;
    // SetStateFlag may destroy the container through a notice, so the callback runs only while the
    // handle still sees it, and only after an actual change.
    WeakHandle self(this);
    SetStateFlag(kVisible, visible);
    if (!self.Get() || !VisibilityCallback) return;
    const auto callback = VisibilityCallback;  // the call may destroy the container
    callback(this);
}

void Container::SetStateFlag(uint8_t flag, bool state)
{
    if (((flags_ & flag) != 0) == state) return;
    const WeakHandle self(this);  // any notice may destroy it
    NoteLayoutChange();
    // Setting stores the flag before any notice, so the container and then its descendants,
    // top-down, already see it set.
    if (state) {
        flags_ |= flag;
        Notify(flag, true, false);
        if (self.Get()) NotifyDescendants(flag, true);
        return;
    }
    // Clearing runs the other way: descendants are forgotten and told first while this flag is
    // still set, then the manager forgets this container, and only then is the flag cleared and
    // the container told. The handle is checked after each step that can run handlers.
    ForgetDescendants(flag);
    if (!self.Get()) return;
    if (WindowManager* manager = GetWindowManager()) manager->Forget(this);
    if (!self.Get()) return;
    flags_ &= uint8_t(~flag);
    Notify(flag, false, false);
}

void Container::Notify(uint8_t flag, bool state, bool inherited)
{
    if (flag == kEnabled)
        OnEnabledChanged(state, inherited);
    else
        OnVisibilityChanged(state, inherited);
}

// Runs the steps on each child, first to last, over the children as they were when the walk
// began. Any step may remove or destroy a child, its siblings or this container (a popup that
// closes itself when it loses the focus): a child that is gone or has left gets no further
// step, the children after it still get theirs, and the walk ends once this container is gone.
template <class... Steps> void Container::WalkChildren(const Steps&... steps)
{
    const WeakHandle self(this);
    // The snapshot holds each child's cell, so a child destroyed by an earlier step reads as gone
    // instead of dangling.
    std::vector<WeakHandle> children;
    for (Container* child = firstChild_; child; child = child->nextSibling_)
        children.emplace_back(child);
    for (const WeakHandle& cell : children) {
        const auto stillMine = [&] {
            Container* child = self.Get() ? cell.Get() : nullptr;
            return child && child->parent_ == this;
        };
        (void)((stillMine() && (steps(cell.Get()), true)) && ...);
        if (!self.Get()) return;
    }
}

void Container::NotifyDescendants(uint8_t flag, bool state)
{
    // Top-down: each child is told before its own children.
    WalkChildren([&](Container* child) { child->Notify(flag, state, true); },
                 [&](Container* child) { child->NotifyDescendants(flag, state); });
}

void Container::ForgetDescendants(uint8_t flag)
{
    // Bottom-up: a child's descendants are handled before the manager forgets the child and the
    // child is told.
    WalkChildren([&](Container* child) { child->ForgetDescendants(flag); },
                 [&](Container* child) {
                     if (WindowManager* manager = GetWindowManager()) manager->Forget(child);
                 },
                 [&](Container* child) { child->Notify(flag, false, true); });
}

bool Container::IsSetInTree(uint8_t flag) const
{
    // Example: a visible container under a hidden parent gives false for kVisible, whatever its
    // own flag.
    for (const Container* c = this; c; c = c->parent_)
        if ((c->flags_ & flag) == 0) return false;
    return true;
}

bool Container::IsEnabledInTree() const
{
    return IsSetInTree(kEnabled);
}

bool Container::IsVisibleInTree() const
{
    return IsSetInTree(kVisible);
}

void Container::SetPopup(bool popup)
{
    // Registering twice would leave a second entry behind once the container is gone.
    if (IsPopup() == popup) return;
    // The manager registers or drops the popup before the flag changes; without a manager only the
    // flag changes.
    if (WindowManager* manager = GetWindowManager()) manager->SetPopup(this, popup);
    NoteLayoutChange();
    flags_ = popup ? uint8_t(flags_ | kPopup) : uint8_t(flags_ & ~kPopup);
}

void Container::SetClipChildren(bool clip)
{
    flags_ = clip ? uint8_t(flags_ | kClipChildren) : uint8_t(flags_ & ~kClipChildren);
}

void Container::SetText(const std::wstring& text)
{
    text_ = text;
    OnTextChanged();
}

void Container::SetFont(Font* font)
{
    // Null sets the inherited flag and takes the parent's font, or no font without a parent; a
    // non-null font clears the flag, so later font changes in the parent pass this container by.
    flags_ = font ? uint8_t(flags_ & ~kFontInherited) : uint8_t(flags_ | kFontInherited);
    ApplyFont(!font && parent_ ? parent_->font_ : font);
}

void Container::ApplyFont(Font* font)
{
    // An unchanged font stops here, so the children are not walked either.
    if (font == font_) return;
    font_ = font;
    WeakHandle self(this);
    OnFontChanged(font);
    if (!self.Get()) return;
    // Only children marked as inheriting take the font, and each passes it on to its own
    // inheriting children.
    WalkChildren([&](Container* child) {
        if (child->flags_ & kFontInherited) child->ApplyFont(font);
    });
}

void Container::NoteLayoutChange() const
{
    // Without a context, or once the manager is gone, this does nothing.
    if (WindowManager* manager = GetWindowManager()) manager->NoteLayoutChange();
}

float Container::GetLineHeight() const
{
    return font_ ? font_->GetLineHeight() : 0.0f;
}

ISystemLayer* Container::GetSystemLayer() const
{
    return context_ ? context_->GetSystemLayer() : nullptr;
}

WindowManager* Container::GetWindowManager() const
{
    return context_ ? context_->FindWindowManager() : nullptr;
}

SpriteAtlas& Container::GetSpriteAtlas() const
{
    // Unlike the two lookups above, these require a context.
    return context_->GetSpriteAtlas();
}

FontRegistry& Container::GetFontRegistry() const
{
    return context_->GetFontRegistry();
}

ContainerProperty* Container::GetProperty(const char* name) const
{
    const auto found = properties_.find(name);
    return found == properties_.end() ? nullptr : found->second.get();
}

void Container::SetProperty(const char* name, ContainerProperty* value)
{
    // The container takes ownership: reset deletes any earlier value under the same name, and
    // erase deletes the stored value when null is given.
    if (value)
        properties_[name].reset(value);
    else
        properties_.erase(name);
}

int Container::GetCursor(float, float)
{
    return 1;
}
// The defaults below handle nothing, so a false result passes mouse and key events on to the
// parent.
bool Container::OnMouseDown(int, int, int, float, float)
{
    return false;
}
void Container::OnMouseUp(int, int, bool, float, float) {}
bool Container::OnMouseMove(int, float, float)
{
    return false;
}
bool Container::OnMouseWheel(int, float, float, int)
{
    return false;
}
bool Container::OnMouseEnter(int, float, float)
{
    return false;
}
void Container::OnMouseLeave() {}
bool Container::AcceptsDrag(DragDropEntity&)
{
    return false;
}
void Container::OnDragMove(DragDropEntity&, float, float) {}
void Container::OnDragEnd() {}
bool Container::OnDragOver(int, DragDropEntity&, float, float)
{
    return false;
}
void Container::OnDrop(DragDropEntity&, float, float) {}
void Container::OnDragLeave() {}
void Container::OnFocusChanged(bool) {}
bool Container::OnChar(int)
{
    return false;
}
bool Container::OnKeyDown(int, int)
{
    return false;
}
void Container::OnMoved(float, float) {}
void Container::OnResized(float, float) {}
void Container::OnPaint(DrawContext&) {}
void Container::OnTextChanged() {}
void Container::OnEnabledChanged(bool, bool) {}
void Container::OnVisibilityChanged(bool, bool) {}
void Container::OnTick(float) {}
void Container::OnFontChanged(Font*) {}

const std::vector<Container*>* Container::GetChildrenToPaint()
{
    // Null asks the paint walk for every child.
    return nullptr;
}

}  // namespace UI
