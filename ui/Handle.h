#pragma once
// Lifetime of the widget tree. A container counts its references itself: UI::Handle is the
// strong pointer (the last release destroys the container and, through the references it
// held, its subtree). Code that must notice a container going away at any moment holds its
// weak cell (UI::WeakRef) through a UI::WeakHandle instead.
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

namespace UI {

class Container;

// The weak handle cell: one per container, freed by whoever leaves it with no holder and no
// target (the last holder after the container is gone, or the container's destruction).
struct WeakRef {
    int32_t holders = 0;
    Container* target = nullptr;
};

// Holds a container's weak cell; Get() is the container while it exists, null afterwards.
class WeakHandle {
public:
    WeakHandle() = default;
    explicit WeakHandle(Container* container);
    WeakHandle(const WeakHandle& other) : WeakHandle(other.Get()) {}
    WeakHandle(WeakHandle&& other) noexcept : cell_(std::exchange(other.cell_, nullptr)) {}
    WeakHandle& operator=(WeakHandle other) noexcept
    {
        std::swap(cell_, other.cell_);
        return *this;
    }
    ~WeakHandle() { Reset(); }

    Container* Get() const { return cell_ ? cell_->target : nullptr; }
    // Lets go of the cell.
    void Reset();

private:
    WeakRef* cell_ = nullptr;
};

// An intrusive strong pointer to a container or a class derived from it.
template <class T> class Handle {
public:
    Handle() = default;
    Handle(std::nullptr_t) {}
    explicit Handle(T* p) : p_(p)
    {
        if (p_) p_->AddRef();
    }
    Handle(const Handle& other) : Handle(other.p_) {}
    Handle(Handle&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Handle(const Handle<U>& other) : Handle(other.Get())
    {
    }
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Handle(Handle<U>&& other) noexcept : p_(other.Detach())
    {
    }
    Handle& operator=(Handle other) noexcept
    {
        std::swap(p_, other.p_);
        return *this;
    }
    ~Handle() { Reset(); }

    // Drops the reference, which may destroy the container.
    void Reset()
    {
        if (T* p = std::exchange(p_, nullptr)) p->Release();
    }
    // Gives up the pointer without dropping its reference.
    T* Detach() { return std::exchange(p_, nullptr); }

    T* Get() const { return p_; }
    T* operator->() const { return p_; }
    T& operator*() const { return *p_; }
    explicit operator bool() const { return p_ != nullptr; }

private:
    T* p_ = nullptr;
};

// A new container of type T with the first reference: what every factory returns.
template <class T, class... Args> Handle<T> MakeHandle(Args&&... args)
{
    // Only the last handle may end a widget: one on the stack or deleted by hand would leave
    // its parent and its handles pointing at freed memory.
    static_assert(!std::is_destructible_v<T>, "a widget's destructor is protected");
    return Handle<T>(new T(std::forward<Args>(args)...));
}

template <class T, class U> bool operator==(const Handle<T>& a, const Handle<U>& b)
{
    return a.Get() == b.Get();
}
template <class T, class U> bool operator!=(const Handle<T>& a, const Handle<U>& b)
{
    return a.Get() != b.Get();
}

}  // namespace UI
