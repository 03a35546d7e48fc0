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
    // Waits up to timeoutMs (-1: no limit) for a message; null when none. Only a get that finds
    // the queue empty clears the event.
    std::unique_ptr<CThreadMessage> Get(int timeoutMs);
    void Clear();  // frees every queued message; the event keeps its state
    // Wakes a waiting Get(), which then returns whatever is queued, or null.
    void Wake() { event_.Set(); }
    uint32_t Count();

private:
    std::unique_ptr<CThreadMessage> head_;
    CThreadMessage* tail_ = nullptr;
    CCriticalSection lock_;
    CEvent event_{true, false};
    uint32_t count_ = 0;
};
