#include "Utils/SingletonRegistry.h"

#include <algorithm>
#include <dlfcn.h>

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
    // Nothing is made once the teardown began: it would never be destroyed.
    if (!create || !destroy || tornDown_) return nullptr;

    // The lock is recursive: create may itself request other singletons, or even this name.
    void* object = create();
    SingletonEntry& entry = entries_[key];
    entry.object = object;
    entry.destroy = destroy;
    entry.creationIndex = ++created_;
    return object;
}

void SingletonRegistry::DestroyAll()
{
    while (true) {
        SingletonEntry newest;
        {
            CScopedLock guard(lock_);
            tornDown_ = true;
            const auto found = std::max_element(
                entries_.begin(), entries_.end(), [](const auto& a, const auto& b) {
                    return a.second.creationIndex < b.second.creationIndex;
                });
            if (found == entries_.end()) return;
            newest = found->second;
            entries_.erase(found);
        }
        // Without the lock: a destroy function may wait for a thread (a logger's writer) that
        // asks for another singleton meanwhile, which is still found until its own turn.
        if (newest.object) newest.destroy(newest.object);
    }
}
