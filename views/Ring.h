#pragma once
// A history of at most `length` entries; appending to a full ring overwrites the oldest entry.
// Index 0 is the oldest entry. Its slots grow with its entries, doubling up to length + 1, so a
// ring that receives little holds little (thousands of metrics may be named before any sample
// arrives); one slot stays free, so that head == tail means empty.
#include <algorithm>
#include <cstddef>
#include <memory>

template <class T> class Ring {
public:
    explicit Ring(size_t length)
        : slots_(std::make_unique<T[]>(std::min(length + 1, kFirstSlots))),
          length_(length),
          size_(std::min(length + 1, kFirstSlots))
    {
    }
    Ring(const Ring&) = delete;
    Ring& operator=(const Ring&) = delete;
    Ring(Ring&&) noexcept = default;
    Ring& operator=(Ring&&) noexcept = default;

    size_t Count() const { return tail_ >= head_ ? tail_ - head_ : tail_ + size_ - head_; }
    // The most entries it holds.
    size_t Capacity() const { return length_; }
    bool Empty() const { return head_ == tail_; }

    const T& operator[](size_t index) const { return slots_[Wrap(head_ + index)]; }
    const T& Front() const { return slots_[head_]; }
    const T& Back() const { return slots_[tail_ == 0 ? size_ - 1 : tail_ - 1]; }

    void PushBack(const T& item)
    {
        slots_[tail_] = item;
        tail_ = Next(tail_);
        if (tail_ != head_) return;
        // Every slot holds an entry: the oldest goes once the ring has its length, else it grows.
        if (size_ > length_)
            head_ = Next(head_);
        else
            Grow();
    }
    void PopFront() { head_ = Next(head_); }
    // Drops the n oldest entries; callers keep n within Count().
    void PopFront(size_t n) { head_ = Wrap(head_ + n); }
    // Keeps the slots it has grown.
    void Clear() { head_ = tail_ = 0; }

private:
    static constexpr size_t kFirstSlots = 16;

    size_t Next(size_t i) const { return i + 1 == size_ ? 0 : i + 1; }
    // For positions below twice the slot count, which is all that head + index can reach.
    size_t Wrap(size_t i) const { return i >= size_ ? i - size_ : i; }

    // The size_ entries from head_ on move, oldest first, into twice the slots.
    void Grow()
    {
        const size_t size = std::min(2 * size_, length_ + 1);
        std::unique_ptr<T[]> slots(new T[size]);  // every slot is written before it is read
        for (size_t i = 0; i < size_; ++i) slots[i] = slots_[Wrap(head_ + i)];
        head_ = 0;
        tail_ = size_;
        slots_ = std::move(slots);
        size_ = size;
    }

    std::unique_ptr<T[]> slots_;
    size_t length_;
    size_t size_;  // slots held
    size_t head_ = 0;
    size_t tail_ = 0;
};
