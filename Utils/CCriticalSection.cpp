#include "Utils/CCriticalSection.h"

#include <cerrno>

CCriticalSection::CCriticalSection()
{
    errno = 0;
    pthread_mutexattr_init(&m_attribute);
    errno = 0;
    pthread_mutexattr_settype(&m_attribute, PTHREAD_MUTEX_RECURSIVE);
    errno = 0;
    pthread_mutex_init(&m_mutex, &m_attribute);
}

CCriticalSection::~CCriticalSection()
{
    // Waits out a holder on another thread before the mutex goes away.
    errno = 0;
    pthread_mutex_lock(&m_mutex);
    errno = 0;
    pthread_mutex_unlock(&m_mutex);
    errno = 0;
    pthread_mutex_destroy(&m_mutex);
    errno = 0;
    pthread_mutexattr_destroy(&m_attribute);
}

int CCriticalSection::Lock()
{
    errno = 0;
    return pthread_mutex_lock(&m_mutex);
}

int CCriticalSection::Unlock()
{
    errno = 0;
    return pthread_mutex_unlock(&m_mutex);
}

CScopedLock::CScopedLock(ISyncObject& object) : m_object(&object), m_held(true)
{
    m_object->Lock();
}

CScopedLock::~CScopedLock()
{
    if (m_held)
        Release();
}

void CScopedLock::Release()
{
    m_held = false;
    m_object->Unlock();
}
