/*
 * Keeps a singly linked list of messages through each message's next pointer, with a raw tail
 * pointer for constant-time appends and a count kept in step. Moves hand over the whole list and
 * leave the source empty; the pops and joins relink messages between chains without copying them.
 */
#include "Utils/CThreadMessage.h"

#include <utility>

CThreadMessage::~CThreadMessage()
{
    // Unlinked one by one: a long backlog must not recurse through every destructor.
    std::unique_ptr<CThreadMessage> rest = std::move(next);
    while (rest) rest = std::move(rest->next);
}

MessageChain& MessageChain::operator=(MessageChain&& other) noexcept
{
    if (this == &other) return *this;
    head_ = std::move(other.head_);
    tail_ = std::exchange(other.tail_, nullptr);
    count_ = std::exchange(other.count_, 0);
    return *this;
}

void MessageChain::PushBack(std::unique_ptr<CThreadMessage> message)
{
    if (!message) return;
    // Anything already chained behind the message is freed here, so only this one message joins.
    message->next.reset();
    CThreadMessage* added = message.get();
    if (tail_)
        tail_->next = std::move(message);
    else
        head_ = std::move(message);
    tail_ = added;
    ++count_;
}

void MessageChain::PushFront(std::unique_ptr<CThreadMessage> message)
{
    if (!message) return;
    if (!tail_) tail_ = message.get();
    message->next = std::move(head_);
    head_ = std::move(message);
    ++count_;
}

std::unique_ptr<CThreadMessage> MessageChain::PopFront()
{
    if (!head_) return nullptr;
    std::unique_ptr<CThreadMessage> message = std::move(head_);
    head_ = std::move(message->next);
    // Removing the last message would leave tail_ dangling, so it is cleared.
    if (!head_) tail_ = nullptr;
    --count_;
    return message;
}

MessageChain MessageChain::PopFront(uint32_t count)
{
    // Asking for all of the messages or more takes the whole chain and leaves this one empty.
    if (count >= count_) return std::move(*this);
    MessageChain front;
    if (count == 0) return front;
    CThreadMessage* last = head_.get();
    // Example: count 2 of 5 stops last at the second message; the first two leave, and the third
    // becomes this chain's head.
    for (uint32_t i = 1; i < count; ++i) last = last->next.get();
    front.head_ = std::move(head_);
    head_ = std::move(last->next);
    front.tail_ = last;
    front.count_ = count;
    count_ -= count;
    return front;
}

void MessageChain::Prepend(MessageChain&& other)
{
    if (other.Empty() || this == &other) return;
    // This chain is appended behind other, and the joined list then moves back here.
    other.Append(std::move(*this));
    *this = std::move(other);
}

void MessageChain::Append(MessageChain&& other)
{
    if (other.Empty() || this == &other) return;
    if (tail_)
        tail_->next = std::move(other.head_);
    else
        head_ = std::move(other.head_);
    tail_ = std::exchange(other.tail_, nullptr);
    count_ += std::exchange(other.count_, 0);
}

void MessageChain::Clear()
{
    head_.reset();
    tail_ = nullptr;
    count_ = 0;
}
