#pragma once
#include "Utils/CEvent.h"

#include <cstdint>
#include <memory>

// A message of a CThreadMessageQueue; each queued message owns the one behind it.
class CThreadMessage {
public:
    CThreadMessage() = default;
    virtual ~CThreadMessage();
    CThreadMessage(const CThreadMessage&) = delete;
    CThreadMessage& operator=(const CThreadMessage&) = delete;

    std::unique_ptr<CThreadMessage> next;
    CEvent* completion = nullptr;  // not owned; set by the loop once the message is processed
};

// Messages linked by `next`, oldest first: a queue's contents, or many messages handed between
// threads in one step.
class MessageChain {
public:
    MessageChain() = default;
    MessageChain(MessageChain&& other) noexcept { *this = std::move(other); }
    MessageChain& operator=(MessageChain&& other) noexcept;

    bool Empty() const { return head_ == nullptr; }
    uint32_t Count() const { return count_; }
    CThreadMessage* Front() const { return head_.get(); }

    void PushBack(std::unique_ptr<CThreadMessage> message);
    void PushFront(std::unique_ptr<CThreadMessage> message);
    std::unique_ptr<CThreadMessage> PopFront();  // null when empty
    MessageChain PopFront(uint32_t count);       // the first count messages, or all
    void Append(MessageChain&& other);           // other ends empty
    void Prepend(MessageChain&& other);          // other ends empty
    void Clear();                                // frees every message

private:
    std::unique_ptr<CThreadMessage> head_;
    CThreadMessage* tail_ = nullptr;
    uint32_t count_ = 0;
};
