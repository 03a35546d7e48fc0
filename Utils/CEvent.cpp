#include "Utils/CEvent.h"

#include <ctime>

namespace {

struct MutexUnlocker {  // also runs when a cancelled wait unwinds
    pthread_mutex_t* mutex;
    ~MutexUnlocker() { pthread_mutex_unlock(mutex); }
};

timespec DeadlineAfter(int timeoutMs)
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    t.tv_sec += timeoutMs / 1000;
    t.tv_nsec += static_cast<long>(timeoutMs % 1000) * 1000000L;
    if (t.tv_nsec >= 1000000000L) {
        t.tv_sec += 1;
        t.tv_nsec -= 1000000000L;
    }
    return t;
}

}  // namespace

CEvent::CEvent(bool manualReset, bool signalled) : manualReset_(manualReset), signalled_(signalled)
{
    pthread_condattr_t attr;
    pthread_condattr_init(&attr);
    pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
    pthread_cond_init(&condition_, &attr);
    pthread_condattr_destroy(&attr);
    pthread_mutex_init(&mutex_, nullptr);
}

CEvent::~CEvent()
{
    pthread_cond_destroy(&condition_);
    pthread_mutex_lock(&mutex_);
    pthread_mutex_unlock(&mutex_);
    pthread_mutex_destroy(&mutex_);
}

void CEvent::Set()
{
    pthread_mutex_lock(&mutex_);
    signalled_ = true;
    pthread_cond_broadcast(&condition_);
    pthread_mutex_unlock(&mutex_);
}

void CEvent::Reset()
{
    pthread_mutex_lock(&mutex_);
    signalled_ = false;
    pthread_mutex_unlock(&mutex_);
}

bool CEvent::Wait(int timeoutMs)
{
    const bool limited = timeoutMs >= 0;
    const timespec deadline = limited ? DeadlineAfter(timeoutMs) : timespec{};
    if (pthread_mutex_lock(&mutex_) != 0) return false;
    MutexUnlocker unlocker{&mutex_};
    while (!signalled_) {
        // A test must not sleep: a timed wait on an expired deadline still parks the thread
        // in the kernel, which costs the loops that test their events on every step.
        if (timeoutMs == 0) return false;
        const int rc = limited ? pthread_cond_timedwait(&condition_, &mutex_, &deadline)
                               : pthread_cond_wait(&condition_, &mutex_);
        if (rc != 0 && !signalled_) return false;
    }
    if (!manualReset_) signalled_ = false;
    return true;
}
