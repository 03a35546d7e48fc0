#include "Utils/SingletonRegistry.h"

#include <dlfcn.h>

#include <algorithm>
#include <vector>

StaticSingletonFactoryFn FindStaticSingletonFactory()
{
    // The handle of the program itself is never closed.
    void* self = dlopen(nullptr, RTLD_LAZY);
    if (!self) return nullptr;
    return reinterpret_cast<StaticSingletonFactoryFn>(dlsym(self, "StaticSingletonFactory"));
}

SingletonRegistry::~SingletonRegistry()
{
    DestroyAll();
}

void* SingletonRegistry::GetOrCreate(const char* name, SingletonCreateFn create,
                                     SingletonDestroyFn destroy)
{
    CScopedLock guard(lock_);
    std::string key(name);  // a null name throws std::logic_error; nothing is recorded
    auto found = entries_.find(key);
    if (found != entries_.end()) return found->second.object;
    if (!create || !destroy) return nullptr;

    // The lock is recursive: create may itself request other singletons, or even this name.
    void* object = create();
    SingletonEntry& entry = entries_[key];
    entry.object = object;
    entry.destroy = destroy;
    entry.creationIndex = static_cast<int64_t>(entries_.size());
    return object;
}

void SingletonRegistry::DestroyAll()
{
    CScopedLock guard(lock_);
    std::vector<const SingletonEntry*> order;
    order.reserve(entries_.size());
    for (const auto& item : entries_) order.push_back(&item.second);
    std::sort(order.begin(), order.end(), [](const SingletonEntry* a, const SingletonEntry* b) {
        return a->creationIndex > b->creationIndex;
    });
    for (const SingletonEntry* entry : order) {
        if (entry->object) entry->destroy(entry->object);
    }
}
