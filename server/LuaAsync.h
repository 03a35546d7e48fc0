#pragma once
// The Lua module "async": cooperative threads (coroutines), stop, sleep and condition variables,
// advanced by the host once per main-loop pass. Everything runs on the main thread.
#include <lua.hpp>

// Module opener, registered by the hosts with luaL_requiref as "async". Returns 1 (the table).
int luaopen_async(lua_State* L);

// Replaces the function at -(n + 1) and its n arguments by a new thread and runs the function in
// it at once, up to its first wait. A nil function does nothing. An error before the first wait
// is raised in L, so call it inside a protected call.
void LuaStartCoroutine(lua_State* L, int n);

// Counts the sleeps down by elapsed seconds and wakes the sleepers whose time has come. An error
// of a woken thread is raised in L: call inside a protected call.
void LuaAsyncUpdate(lua_State* L, double elapsed);

// One main-loop pass for hosts: LuaAsyncUpdate run protected through LuaPCall, so a pending C++
// exception is rethrown here. Returns the call's status; after an error the error object is
// left on the stack.
int LuaAsyncStep(lua_State* L, double elapsed);

// Pushes a new condition variable with an empty queue.
void LuaNewCondition(lua_State* L);

// Queues the running thread on the condition variable on the stack top and yields it. A Lua C
// function returns this call's result, so its Lua caller is suspended until notified.
int LuaWaitCondition(lua_State* L);

// Wakes every thread waiting on the condition variable at index. Errors of woken threads are
// raised in L.
void LuaNotifyCondition(lua_State* L, int index);
