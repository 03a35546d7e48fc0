#pragma once
#include "Utils/CEvent.h"

#include <atomic>
#include <pthread.h>

// A POSIX thread running Run(). The owner starts it and must stop and join it before anything
// Run() uses is destroyed; the destructor's cancel is only a last resort.
class CThreadObject {
public:
    CThreadObject() = default;
    virtual ~CThreadObject();
    CThreadObject(const CThreadObject&) = delete;
    CThreadObject& operator=(const CThreadObject&) = delete;

    void Start();
    bool HasThread() const { return thread_.load() != 0; }
    bool IsOwnThread() const;
    // Waits for the body to end (timeout in ms, -1 without limit).
    bool WaitFinished(int timeoutMs) { return finished_.Wait(timeoutMs); }
    // Joins the recorded thread and forgets it; the owner's thread only.
    void Join();

protected:
    virtual void Run() = 0;
    virtual void OnThreadStart() {}
    virtual void OnThreadExit() {}

    // The kernel keeps the first 15 bytes.
    static void SetThreadName(const char* name);

    CEvent finished_{true, true};  // a thread object without a thread counts as finished

private:
    static void* ThreadProc(void* self);

    // Written by the owner and, with the same value, by the thread itself on entry, so that
    // IsOwnThread() on the thread never reads a handle that Start() has not stored yet.
    std::atomic<pthread_t> thread_{0};
};
