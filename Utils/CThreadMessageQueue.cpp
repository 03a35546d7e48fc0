#include "Utils/CThreadMessageQueue.h"

CThreadMessageQueue::~CThreadMessageQueue()
{
    Clear();
}

void CThreadMessageQueue::Put(std::unique_ptr<CThreadMessage> message)
{
    if (!message) return;
    CScopedLock lock(lock_);
    message->next.reset();
    CThreadMessage* added = message.get();
    if (tail_)
        tail_->next = std::move(message);
    else
        head_ = std::move(message);
    tail_ = added;
    ++count_;
    event_.Set();
}

std::unique_ptr<CThreadMessage> CThreadMessageQueue::Get(int timeoutMs)
{
    if (!event_.Wait(timeoutMs)) return nullptr;
    CScopedLock lock(lock_);
    if (!head_) {
        event_.Reset();
        return nullptr;
    }
    std::unique_ptr<CThreadMessage> message = std::move(head_);
    head_ = std::move(message->next);
    if (!head_) tail_ = nullptr;
    --count_;
    return message;
}

void CThreadMessageQueue::Clear()
{
    std::unique_ptr<CThreadMessage> chain;
    {
        CScopedLock lock(lock_);
        chain = std::move(head_);
        tail_ = nullptr;
        count_ = 0;
    }
}

uint32_t CThreadMessageQueue::Count()
{
    CScopedLock lock(lock_);
    return count_;
}
