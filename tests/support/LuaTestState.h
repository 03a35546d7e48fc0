#pragma once
// A real Lua state for tests, with the "async" module and a global "log" function that appends
// its arguments (converted with tostring) to a list read back with Log().
#include "config/LuaPendingException.h"
#include "server/LuaAsync.h"

#include <lua.hpp>
#include <memory>
#include <string>

class LuaTestState {
public:
    // chunkName names the chunks Run loads (error texts start with it).
    explicit LuaTestState(const char* chunkName = "=test")
        : chunkName_(chunkName),
          state_(luaL_newstate(), &lua_close)
    {
        lua_State* L = state_.get();
        luaL_openlibs(L);
        luaL_requiref(L, "async", luaopen_async, 1);
        lua_pop(L, 1);
        Run("__log = {} function log(...) for _, v in ipairs({...}) do "
            "__log[#__log + 1] = tostring(v) end end");
    }

    lua_State* get() const { return state_.get(); }

    // Runs a chunk through the host entry; returns "" or the error text.
    std::string Run(const std::string& code)
    {
        lua_State* L = get();
        if (luaL_loadbuffer(L, code.data(), code.size(), chunkName_) != LUA_OK) return Pop();
        if (LuaPCall(L, 0, 0) != LUA_OK) return Pop();
        return "";
    }

    // One main-loop pass of the async module, as the hosts run it.
    std::string Update(double elapsed)
    {
        if (LuaAsyncStep(get(), elapsed) != LUA_OK) return Pop();
        return "";
    }

    // The logged values joined by ",", and the list emptied.
    std::string Log()
    {
        lua_State* L = get();
        Run("__joined = table.concat(__log, ',') __log = {}");
        lua_getglobal(L, "__joined");
        std::string text = lua_tostring(L, -1) ? lua_tostring(L, -1) : "";
        lua_pop(L, 1);
        return text;
    }

private:
    std::string Pop()
    {
        lua_State* L = get();
        const char* text = lua_tostring(L, -1);
        std::string result = text ? text : "(no text)";
        lua_pop(L, 1);
        return result;
    }

    const char* chunkName_;
    std::unique_ptr<lua_State, decltype(&lua_close)> state_;
};
