/*
 * Keeps a singly linked chain of console loggers. Its head pointer is shared through the singleton
 * registry, with a head local to this module as fallback. FindHead resolves the head once;
 * AddConsoleLogger walks to the tail to append, and LogToConsoleLoggers walks from the head.
 */
#include "Utils/IConsoleLogger.h"

#include "Utils/SingletonRegistry.h"

namespace {

IConsoleLogger* g_localHead = nullptr;

void* CreateHead()
{
    return new IConsoleLogger*(nullptr);
}

// The registry owns the head pointer only, never the loggers.
void DestroyHead(void* head)
{
    delete static_cast<IConsoleLogger**>(head);
}

// One registry lookup per process: the first caller decides whether an entry is made.
IConsoleLogger** FindHead(bool create)
{
    // If GetConsoleLoggers runs first while the registry has no entry, the local head is fixed for
    // good, even for a later AddConsoleLogger.
    static IConsoleLogger** head = [create] {
        StaticSingletonFactoryFn factory = FindStaticSingletonFactory();
        void* found = nullptr;
        if (factory)
            found = create ? factory("P14IConsoleLogger", CreateHead, DestroyHead)
                           : factory("P14IConsoleLogger", nullptr, nullptr);
        return found ? static_cast<IConsoleLogger**>(found) : &g_localHead;
    }();
    return head;
}

}  // namespace

IConsoleLogger* GetConsoleLoggers()
{
    return *FindHead(false);
}

void AddConsoleLogger(IConsoleLogger* logger)
{
    // slot ends as the address of the last next pointer, or of the head when the chain is empty.
    // The logger's own next is kept, so a logger carrying a chain appends all of it.
    IConsoleLogger** slot = FindHead(true);
    while (*slot) slot = &(*slot)->next;
    *slot = logger;
}

IConsoleLogger** GetConsoleLoggerHead(bool create)
{
    return FindHead(create);
}

void LogToConsoleLoggers(const char* category, const char* level, const char* function,
                         const char* file, int line, const std::string& text)
{
    for (IConsoleLogger* logger = GetConsoleLoggers(); logger; logger = logger->next)
        logger->Log(category, level, function, file, line, text);
}
