/*
 * Hands messages between threads through a chain guarded by the lock and an event that puts set.
 * Get waits on the event without the lock, then pops under it. TakeAll and an empty Get clear the
 * event again.
 */
#include "Utils/CThreadMessageQueue.h"

CThreadMessageQueue::~CThreadMessageQueue()
{
    Clear();
}

void CThreadMessageQueue::Put(std::unique_ptr<CThreadMessage> message)
{
    if (!message) return;
    CScopedLock lock(lock_);
    chain_.PushBack(std::move(message));
    event_.Set();
}

void CThreadMessageQueue::PutChain(MessageChain chain)
{
    if (chain.Empty()) return;
    CScopedLock lock(lock_);
    chain_.Append(std::move(chain));
    event_.Set();
}

std::unique_ptr<CThreadMessage> CThreadMessageQueue::Get(int timeoutMs)
{
    if (!event_.Wait(timeoutMs)) return nullptr;
    CScopedLock lock(lock_);
    std::unique_ptr<CThreadMessage> message = chain_.PopFront();
    // A wait can succeed with nothing left: another get or TakeAll emptied the chain, or Wake()
    // was called. Resetting here makes later gets block again.
    if (!message) event_.Reset();
    return message;
}

MessageChain CThreadMessageQueue::TakeAll()
{
    CScopedLock lock(lock_);
    event_.Reset();
    return std::move(chain_);
}

void CThreadMessageQueue::Clear()
{
    // The messages are freed when this chain leaves scope, after the lock is released, so their
    // destructors run unlocked.
    MessageChain chain;
    {
        CScopedLock lock(lock_);
        chain = std::move(chain_);
    }
}

uint32_t CThreadMessageQueue::Count()
{
    CScopedLock lock(lock_);
    return chain_.Count();
}
