/*
 * Keeps a fixed table of function pointers. Add fills the first empty slot, Remove clears the
 * first match, and RunAll calls the filled slots in order.
 */
#include "Utils/CrashCallbacks.h"

namespace CrashCallbacks {
namespace {
Callback g_slots[kMaxCallbacks] = {};
}

bool Add(Callback callback)
{
    if (!callback) return false;
    for (Callback& slot : g_slots) {
        if (!slot) {
            // The same callback added twice takes two slots and runs twice.
            slot = callback;
            return true;
        }
    }
    return false;
}

bool Remove(Callback callback)
{
    if (!callback) return false;
    for (Callback& slot : g_slots) {
        if (slot == callback) {
            slot = nullptr;
            return true;
        }
    }
    return false;
}

void RunAll()
{
    for (Callback slot : g_slots) {
        if (slot) slot();
    }
}

}  // namespace CrashCallbacks
