#pragma once
// Host objects live as light userdata in string fields of the Lua registry.
#include "config/Utf8.h"

#include <lua.hpp>
#include <memory>
#include <string>

template <class T> T* LuaRegistryPointer(lua_State* L, const char* field)
{
    lua_getfield(L, LUA_REGISTRYINDEX, field);
    void* pointer = lua_islightuserdata(L, -1) ? lua_touserdata(L, -1) : nullptr;
    lua_pop(L, 1);
    return static_cast<T*>(pointer);
}

// Null clears the field.
inline void LuaSetRegistryPointer(lua_State* L, const char* field, void* pointer)
{
    if (pointer)
        lua_pushlightuserdata(L, pointer);
    else
        lua_pushnil(L);
    lua_setfield(L, LUA_REGISTRYINDEX, field);
}

// A field that owns its object: a binding puts it there and takes it back to destroy it. The
// only place where a registry slot's object changes hands as a raw pointer.
template <class T>
void LuaPutRegistryObject(lua_State* L, const char* field, std::unique_ptr<T> object)
{
    LuaSetRegistryPointer(L, field, object.release());
}

// The field's object (null when there is none), the field cleared.
template <class T> std::unique_ptr<T> LuaTakeRegistryObject(lua_State* L, const char* field)
{
    std::unique_ptr<T> object(LuaRegistryPointer<T>(L, field));
    LuaSetRegistryPointer(L, field, nullptr);
    return object;
}

// Pushes a new table whose keys don't keep their objects alive (metatable "__mode" = "k").
inline void LuaNewWeakKeyTable(lua_State* L)
{
    lua_newtable(L);
    lua_createtable(L, 0, 1);
    lua_pushliteral(L, "k");
    lua_setfield(L, -2, "__mode");
    lua_setmetatable(L, -2);
}

// Pushes wide text as UTF-8. A function of its own so that no C++ temporary outlives it.
inline void LuaPushWide(lua_State* L, const std::wstring& text)
{
    const std::string utf8 = Utf8::FromWide(text);
    lua_pushlstring(L, utf8.data(), utf8.size());
}
