#include "Utils/CThreadMessageLoop.h"

CThreadMessageLoop::~CThreadMessageLoop()
{
    // Derived loops stop first; this only covers one that did not while its queue still exists.
    Stop(-1);
}

void CThreadMessageLoop::PostMessage(std::unique_ptr<CThreadMessage> message)
{
    queue_.Put(std::move(message));
}

bool CThreadMessageLoop::Stop(int timeoutMs)
{
    CThreadLoop::Stop(0);
    queue_.Wake();  // a get blocked without limit then finds the queue empty and returns
    return CThreadLoop::Stop(timeoutMs);
}

bool CThreadMessageLoop::Iterate()
{
    if (!named_) {
        SetThreadName("CThreadMessageLoop");
        named_ = true;
    }
    while (auto message = queue_.Get(0)) {
        Process(std::move(message));
        if (IsStopping()) return false;
    }
    while (true) {
        if (auto message = queue_.Get(0)) {
            Process(std::move(message));
            return true;
        }
        if (!KeepProcessing()) break;
        if (IsStopping()) return false;
    }
    // The stop is set before the queue is woken: a wake-up already consumed by one of the gets
    // above shows here as a stop, so the blocking get below cannot miss it.
    if (IsStopping()) return false;
    if (auto message = queue_.Get(-1)) Process(std::move(message));
    return true;
}

void CThreadMessageLoop::Process(std::unique_ptr<CThreadMessage> message)
{
    if (!ProcessMessage(message)) Stop(0);
    if (!message) return;
    if (message->completion) message->completion->Set();
}
