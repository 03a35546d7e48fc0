#pragma once
// A Lua C function: runs its one argument, a function, as a coroutine of the "async" module (up
// to its first wait) and returns nothing. An error before the first wait is raised: call it in
// protected mode.
#include <lua.hpp>

int LuaRunAsCoroutine(lua_State* L);
