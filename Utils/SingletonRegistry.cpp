#include "Utils/SingletonRegistry.h"

#include <dlfcn.h>

#include <algorithm>
#include <vector>

StaticSingletonFactoryFn FindStaticSingletonFactory()
{
    // The handle of the program itself is never closed.
    void* self = dlopen(nullptr, RTLD_LAZY);
    if (!self)
        return nullptr;
    return reinterpret_cast<StaticSingletonFactoryFn>(dlsym(self, "StaticSingletonFactory"));
}

SingletonRegistry::~SingletonRegistry()
{
    DestroyAll();
}

void* SingletonRegistry::GetOrCreate(const char* name, SingletonCreateFn create, SingletonDestroyFn destroy)
{
    CScopedLock guard(m_lock);
    std::string key(name);  // a null name throws std::logic_error; nothing is recorded
    auto found = m_entries.find(key);
    if (found != m_entries.end())
        return found->second.object;
    if (!create || !destroy)
        return nullptr;

    // The lock is recursive: create may itself request other singletons, or even this name.
    void* object = create();
    SingletonEntry& entry = m_entries[key];
    entry.object = object;
    entry.destroy = destroy;
    entry.creationIndex = static_cast<int64_t>(m_entries.size());
    return object;
}

void SingletonRegistry::DestroyAll()
{
    CScopedLock guard(m_lock);
    std::vector<const SingletonEntry*> order;
    order.reserve(m_entries.size());
    for (const auto& item : m_entries)
        order.push_back(&item.second);
    std::sort(order.begin(), order.end(), [](const SingletonEntry* a, const SingletonEntry* b) {
        return a->creationIndex > b->creationIndex;
    });
    for (const SingletonEntry* entry : order) {
        if (entry->object)
            entry->destroy(entry->object);
    }
}
