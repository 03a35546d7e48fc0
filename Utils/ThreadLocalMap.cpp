/*
 * Keeps one heap map per thread under a single pthread key, created on first use with
 * FreeThreadMap as its destructor. The thread library calls that destructor for a thread's map
 * when the thread exits.
 */
#include "Utils/ThreadLocalMap.h"

#include <pthread.h>
#include <stdexcept>

namespace OS_UTILS {
namespace {

void FreeThreadMap(void* map)
{
    delete static_cast<ThreadLocalMap*>(map);
}

pthread_key_t ThreadMapKey()
{
    // The static's initialisation runs once even with several threads. If it throws, the next call
    // tries again.
    static const pthread_key_t key = [] {
        pthread_key_t created;
        if (pthread_key_create(&created, FreeThreadMap) != 0)
            throw std::runtime_error("TLS_OUT_OF_INDEXES");
        return created;
    }();
    return key;
}

}  // namespace

ThreadLocalMap* GetThreadLocalMap(bool create)
{
    pthread_key_t key = ThreadMapKey();
    auto* map = static_cast<ThreadLocalMap*>(pthread_getspecific(key));
    if (map || !create) return map;
    auto created = std::make_unique<ThreadLocalMap>();
    // The unique_ptr frees the map if storing it fails. Ownership passes to the key only after it
    // has been stored.
    if (pthread_setspecific(key, created.get()) != 0) return nullptr;
    return created.release();
}

}  // namespace OS_UTILS
