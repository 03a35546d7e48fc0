#pragma once
// A fixed-capacity history: allocated once with capacity + 1 slots, so that head == tail means
// empty; appending to a full ring overwrites the oldest entry. Index 0 is the oldest entry.
#include <cstddef>
#include <memory>

template <class T> class Ring {
public:
    explicit Ring(size_t capacity)
        : slots_(std::make_unique<T[]>(capacity + 1)),
          size_(capacity + 1)
    {
    }
    Ring(const Ring&) = delete;
    Ring& operator=(const Ring&) = delete;
    // A ring is replaced, never resized: a larger one takes the entries over and moves in.
    Ring(Ring&&) noexcept = default;
    Ring& operator=(Ring&&) noexcept = default;

    size_t Count() const { return tail_ >= head_ ? tail_ - head_ : tail_ + size_ - head_; }
    size_t Capacity() const { return size_ - 1; }
    bool Empty() const { return head_ == tail_; }

    const T& operator[](size_t index) const { return slots_[Wrap(head_ + index)]; }
    const T& Front() const { return slots_[head_]; }
    const T& Back() const { return slots_[tail_ == 0 ? size_ - 1 : tail_ - 1]; }

    void PushBack(const T& item)
    {
        slots_[tail_] = item;
        tail_ = Next(tail_);
        if (tail_ == head_) head_ = Next(head_);
    }
    void PopFront() { head_ = Next(head_); }
    // Drops the n oldest entries; callers keep n within Count().
    void PopFront(size_t n) { head_ = Wrap(head_ + n); }
    void Clear() { head_ = tail_ = 0; }

private:
    size_t Next(size_t i) const { return i + 1 == size_ ? 0 : i + 1; }
    // For positions below twice the slot count, which is all that head + index can reach.
    size_t Wrap(size_t i) const { return i >= size_ ? i - size_ : i; }

    std::unique_ptr<T[]> slots_;
    size_t size_;  // capacity + 1
    size_t head_ = 0;
    size_t tail_ = 0;
};
