#pragma once
#include <pthread.h>

// A condition variable with a flag. Waits take milliseconds (-1: no limit, 0: only test) and
// run against the monotonic clock, so a step of the wall clock neither stretches nor cuts them.
class CEvent {
public:
    explicit CEvent(bool manualReset = true, bool signalled = false);
    ~CEvent();
    CEvent(const CEvent&) = delete;
    CEvent& operator=(const CEvent&) = delete;

    void Set();
    void Reset();
    // True once signalled; an auto-reset event is cleared by the wait that sees it.
    bool Wait(int timeoutMs);

private:
    pthread_cond_t condition_;
    pthread_mutex_t mutex_;
    const bool manualReset_;
    bool signalled_;
};
