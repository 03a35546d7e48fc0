// The exported registry function. Linked only into the program that exports it (with
// -Wl,--export-dynamic-symbol=StaticSingletonFactory); other programs lack the symbol and
// their clients fall back to local substitutes.
#include "Utils/SingletonRegistry.h"

#include <memory>
#include <mutex>

extern "C" void* StaticSingletonFactory(const char* name, SingletonCreateFn create,
                                        SingletonDestroyFn destroy)
{
    // The holder's at-exit destructor is registered on the first call, before any singleton
    // is created, so it runs after the destructors of statics first used later.
    static std::unique_ptr<SingletonRegistry> registry;
    static std::once_flag once;
    std::call_once(once, [] { registry = std::make_unique<SingletonRegistry>(); });
    return registry->GetOrCreate(name, create, destroy);
}
