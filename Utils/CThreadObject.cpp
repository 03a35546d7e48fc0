#include "Utils/CThreadObject.h"

#include <sys/prctl.h>

CThreadObject::~CThreadObject()
{
    const pthread_t thread = thread_.exchange(0);
    if (thread == 0) return;
    if (pthread_equal(thread, pthread_self())) {
        pthread_detach(thread);
        return;
    }
    // A body still running here outlived every stop of its owner. Cancel it, then join, so that
    // the finished event it sets while unwinding is not freed under it.
    if (!finished_.Wait(0)) pthread_cancel(thread);
    pthread_join(thread, nullptr);
}

void CThreadObject::Start()
{
    finished_.Reset();
    pthread_t thread;
    if (pthread_create(&thread, nullptr, &CThreadObject::ThreadProc, this) != 0) {
        finished_.Set();
        return;
    }
    thread_.store(thread);
}

bool CThreadObject::IsOwnThread() const
{
    const pthread_t thread = thread_.load();
    return thread != 0 && pthread_equal(thread, pthread_self());
}

void CThreadObject::Join()
{
    const pthread_t thread = thread_.exchange(0);
    if (thread != 0) pthread_join(thread, nullptr);
}

void CThreadObject::SetThreadName(const char* name)
{
    prctl(PR_SET_NAME, name, 0, 0, 0);
}

void* CThreadObject::ThreadProc(void* self)
{
    auto* object = static_cast<CThreadObject*>(self);
    object->thread_.store(pthread_self());
    struct ExitGuard {  // runs on return, exception and cancellation alike
        CThreadObject* object;
        ~ExitGuard()
        {
            object->OnThreadExit();
            object->finished_.Set();
        }
    } guard{object};
    object->OnThreadStart();
    object->Run();
    return nullptr;
}
