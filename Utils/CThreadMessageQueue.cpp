#include "Utils/CThreadMessageQueue.h"

CThreadMessageQueue::~CThreadMessageQueue()
{
    Clear();
}

void CThreadMessageQueue::Put(std::unique_ptr<CThreadMessage> message)
{
    if (!message) return;
    CScopedLock lock(m_lock);
    message->next.reset();
    CThreadMessage* added = message.get();
    if (m_tail)
        m_tail->next = std::move(message);
    else
        m_head = std::move(message);
    m_tail = added;
    ++m_count;
    m_event.Set();
}

std::unique_ptr<CThreadMessage> CThreadMessageQueue::Get(int timeoutMs)
{
    if (!m_event.Wait(timeoutMs)) return nullptr;
    CScopedLock lock(m_lock);
    if (!m_head) {
        m_event.Reset();
        return nullptr;
    }
    std::unique_ptr<CThreadMessage> message = std::move(m_head);
    m_head = std::move(message->next);
    if (!m_head) m_tail = nullptr;
    --m_count;
    return message;
}

void CThreadMessageQueue::Clear()
{
    std::unique_ptr<CThreadMessage> chain;
    {
        CScopedLock lock(m_lock);
        chain = std::move(m_head);
        m_tail = nullptr;
        m_count = 0;
    }
}

uint32_t CThreadMessageQueue::Count()
{
    CScopedLock lock(m_lock);
    return m_count;
}
