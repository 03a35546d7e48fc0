#pragma once
// The process-wide registry of named singletons behind the exported function
// StaticSingletonFactory. Only the desktop program defines and exports the function
// (StaticSingletonFactory.cpp); clients find it by name in their own process and fall back
// to a local substitute when it is absent.
#include "Utils/CCriticalSection.h"

#include <cstdint>
#include <map>
#include <string>

extern "C" {
typedef void* (*SingletonCreateFn)();
typedef void (*SingletonDestroyFn)(void* object);

// Returns the singleton registered under name, creating it with create when both functions
// are given and the name is new; two null functions ask for a lookup only.
void* StaticSingletonFactory(const char* name, SingletonCreateFn create,
                             SingletonDestroyFn destroy);
}

using StaticSingletonFactoryFn = void* (*)(const char*, SingletonCreateFn, SingletonDestroyFn);

// Looks StaticSingletonFactory up in the running program's dynamic symbols; null when the
// program does not export it. Each client family calls this once and keeps the result.
StaticSingletonFactoryFn FindStaticSingletonFactory();

struct SingletonEntry {
    void* object = nullptr;
    SingletonDestroyFn destroy = nullptr;
    int64_t creationIndex = 0;
};

class SingletonRegistry {
public:
    SingletonRegistry() = default;
    ~SingletonRegistry();
    SingletonRegistry(const SingletonRegistry&) = delete;
    SingletonRegistry& operator=(const SingletonRegistry&) = delete;

    void* GetOrCreate(const char* name, SingletonCreateFn create, SingletonDestroyFn destroy);

private:
    // Destroys the objects newest first; runs once, from the destructor.
    void DestroyAll();

    std::map<std::string, SingletonEntry> entries_;
    int64_t created_ = 0;
    bool tornDown_ = false;
    CCriticalSection lock_;
};
