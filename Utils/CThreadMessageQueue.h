#pragma once
#include "Utils/CCriticalSection.h"
#include "Utils/CThreadMessage.h"

#include <cstdint>
#include <memory>

// A FIFO of messages handed between threads. Lock order: the queue's lock before its event's.
class CThreadMessageQueue {
public:
    CThreadMessageQueue() = default;
    ~CThreadMessageQueue();
    CThreadMessageQueue(const CThreadMessageQueue&) = delete;
    CThreadMessageQueue& operator=(const CThreadMessageQueue&) = delete;

    void Put(std::unique_ptr<CThreadMessage> message);
    // Appends a whole chain under one lock, as that many puts would.
    void PutChain(MessageChain chain);
    // Waits up to timeoutMs (-1: no limit) for a message; null when none. Only a get that finds
    // the queue empty clears the event.
    std::unique_ptr<CThreadMessage> Get(int timeoutMs);
    // Takes every queued message under one lock, without waiting, and clears the event.
    MessageChain TakeAll();
    void Clear();  // frees every queued message; the event keeps its state
    // Wakes a waiting Get(), which then returns whatever is queued, or null.
    void Wake() { event_.Set(); }
    uint32_t Count();

private:
    MessageChain chain_;
    CCriticalSection lock_;
    CEvent event_{true, false};
};
