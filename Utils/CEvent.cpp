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

CEvent::CEvent(bool manualReset, bool signalled) : m_manualReset(manualReset), m_signalled(signalled)
{
    pthread_condattr_t attr;
    pthread_condattr_init(&attr);
    pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
    pthread_cond_init(&m_condition, &attr);
    pthread_condattr_destroy(&attr);
    pthread_mutex_init(&m_mutex, nullptr);
}

CEvent::~CEvent()
{
    pthread_cond_destroy(&m_condition);
    pthread_mutex_lock(&m_mutex);
    pthread_mutex_unlock(&m_mutex);
    pthread_mutex_destroy(&m_mutex);
}

void CEvent::Set()
{
    pthread_mutex_lock(&m_mutex);
    m_signalled = true;
    pthread_cond_broadcast(&m_condition);
    pthread_mutex_unlock(&m_mutex);
}

void CEvent::Reset()
{
    pthread_mutex_lock(&m_mutex);
    m_signalled = false;
    pthread_mutex_unlock(&m_mutex);
}

bool CEvent::Wait(int timeoutMs)
{
    const bool limited = timeoutMs >= 0;
    const timespec deadline = limited ? DeadlineAfter(timeoutMs) : timespec{};
    if (pthread_mutex_lock(&m_mutex) != 0) return false;
    MutexUnlocker unlocker{&m_mutex};
    while (!m_signalled) {
        // A test must not sleep: a timed wait on an expired deadline still parks the thread
        // in the kernel, which costs the loops that test their events on every step.
        if (timeoutMs == 0) return false;
        const int rc = limited ? pthread_cond_timedwait(&m_condition, &m_mutex, &deadline)
                               : pthread_cond_wait(&m_condition, &m_mutex);
        if (rc != 0 && !m_signalled) return false;
    }
    if (!m_manualReset) m_signalled = false;
    return true;
}
