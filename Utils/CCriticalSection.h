#pragma once
// Lock classes of the platform utilities: the lock interface, a recursive mutex and its
// scoped guard.
#include <pthread.h>

class ISyncObject {
public:
    virtual int Lock() = 0;
    virtual int Unlock() = 0;
    virtual ~ISyncObject() = default;
};

// A recursive POSIX mutex: the holder may lock it again and must unlock it as often.
class CCriticalSection final : public ISyncObject {
public:
    CCriticalSection();
    ~CCriticalSection() override;
    CCriticalSection(const CCriticalSection&) = delete;
    CCriticalSection& operator=(const CCriticalSection&) = delete;

    int Lock() override;
    int Unlock() override;

private:
    pthread_mutex_t mutex_;
    pthread_mutexattr_t attribute_;
};

// Holds a lock from construction until Release or destruction.
class CScopedLock {
public:
    explicit CScopedLock(ISyncObject& object);
    ~CScopedLock();
    CScopedLock(const CScopedLock&) = delete;
    CScopedLock& operator=(const CScopedLock&) = delete;

    void Release();

private:
    ISyncObject* object_;
    bool held_;
};
