#pragma once
// Up to eight functions that the fatal-signal handler calls before the process dies. Not
// locked: meant for start-up and shut-down code.

namespace CrashCallbacks {

using Callback = void (*)();
constexpr int kMaxCallbacks = 8;

// Stores the callback in the first empty slot; false when all slots are taken.
bool Add(Callback callback);
// Clears the first slot holding the callback; false when none does.
bool Remove(Callback callback);
// Calls every stored callback in slot order.
void RunAll();

}  // namespace CrashCallbacks
