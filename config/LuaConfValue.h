#pragma once
// What the Lua binding and the settings file reader share: the kind of variable a Lua value
// asks for, and the nesting bound that stops cyclic or absurdly deep tables.
#include "config/IVar.h"

#include <lua.hpp>

namespace Config {

constexpr int kMaxConfDepth = 64;

// number 0, boolean 1, string 2, table 3 when it has a raw length (an array) else 4;
// any other kind VarAny: nothing is created for it.
inline int32_t LuaValueType(lua_State* L, int index)
{
    switch (lua_type(L, index)) {
    case LUA_TNUMBER:
        return VarNumber;
    case LUA_TBOOLEAN:
        return VarBool;
    case LUA_TSTRING:
        return VarString;
    case LUA_TTABLE:
        return lua_rawlen(L, index) >= 1 ? VarArray : VarTable;
    default:
        return VarAny;
    }
}

}  // namespace Config
