/*
 * Wraps a recursive POSIX mutex behind the lock interface, and adds a guard that locks any
 * ISyncObject when it is built and unlocks it exactly once, at Release or at destruction.
 */
#include "Utils/CCriticalSection.h"

#include <cerrno>

CCriticalSection::CCriticalSection()
{
    errno = 0;
    pthread_mutexattr_init(&attribute_);
    errno = 0;
    pthread_mutexattr_settype(&attribute_, PTHREAD_MUTEX_RECURSIVE);
    errno = 0;
    pthread_mutex_init(&mutex_, &attribute_);
}

CCriticalSection::~CCriticalSection()
{
    // Waits out a holder on another thread before the mutex goes away.
    errno = 0;
    pthread_mutex_lock(&mutex_);
    errno = 0;
    pthread_mutex_unlock(&mutex_);
    errno = 0;
    pthread_mutex_destroy(&mutex_);
    errno = 0;
    pthread_mutexattr_destroy(&attribute_);
}

int CCriticalSection::Lock()
{
    errno = 0;
    return pthread_mutex_lock(&mutex_);
}

int CCriticalSection::Unlock()
{
    errno = 0;
    return pthread_mutex_unlock(&mutex_);
}

CScopedLock::CScopedLock(ISyncObject& object) : object_(&object), held_(true)
{
    object_->Lock();
}

CScopedLock::~CScopedLock()
{
    if (held_) Release();
}

void CScopedLock::Release()
{
    // Cleared before unlocking, so the destructor does not unlock a second time after an explicit
    // Release.
    held_ = false;
    object_->Unlock();
}
