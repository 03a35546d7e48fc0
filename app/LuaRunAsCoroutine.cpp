/*
 * Keeps only the first argument on the stack before starting it.
 */
#include "app/LuaRunAsCoroutine.h"

#include "server/LuaAsync.h"

int LuaRunAsCoroutine(lua_State* L)
{
    lua_settop(L, 1);
    LuaStartCoroutine(L, 0);
    return 0;
}
