/*
 * Tests the bridge that carries a C++ exception from a host function through Lua frames:
 * LuaCallHost turns it into a Lua error and keeps it pending, and LuaPCall, the host entry,
 * rethrows it once the chunk has ended. Scripts may catch the Lua error and go on, yet the
 * exception still reaches the C++ caller. Afterwards the stack is back at its height, nothing is
 * pending and the state keeps working.
 */
#include "config/LuaPendingException.h"

#include <gtest/gtest.h>
#include <lua.hpp>
#include <memory>
#include <stdexcept>
#include <string>

namespace {

int Thrower(lua_State* L)
{
    // The exception becomes a Lua error carrying its what() text, which a script pcall sees as
    // "host failure".
    LuaCallHost(L, [] { throw std::runtime_error("host failure"); });
    return 0;
}

// A state with the standard libraries, "thrower", and a "log" whose arguments are kept as text.
class PlainLua {
public:
    PlainLua() : state_(luaL_newstate(), &lua_close)
    {
        luaL_openlibs(L());
        lua_register(L(), "thrower", Thrower);
        // log and its __log table are defined through Run itself, so the setup also passes the
        // host entry.
        Run("__log = {} function log(...) for _, v in ipairs({...}) do "
            "__log[#__log + 1] = tostring(v) end end");
    }

    lua_State* L() const { return state_.get(); }

    // Runs a chunk through the host entry; returns "" or the error text.
    std::string Run(const std::string& code)
    {
        if (luaL_loadbuffer(L(), code.data(), code.size(), "=test") != LUA_OK ||
            LuaPCall(L(), 0, 0) != LUA_OK) {
            std::string error = lua_tostring(L(), -1) ? lua_tostring(L(), -1) : "(no text)";
            // Pops the error message so the stack ends as it began.
            lua_pop(L(), 1);
            return error;
        }
        return "";
    }

    // The logged values joined by ",".
    std::string Log()
    {
        lua_getglobal(L(), "__log");
        std::string text;
        const lua_Integer count = luaL_len(L(), -1);
        for (lua_Integer i = 1; i <= count; ++i) {
            // Every entry was stored as text by tostring, so lua_tostring yields a string here.
            lua_rawgeti(L(), -1, i);
            text += (i > 1 ? "," : "") + std::string(lua_tostring(L(), -1));
            lua_pop(L(), 1);
        }
        lua_pop(L(), 1);
        return text;
    }

private:
    std::unique_ptr<lua_State, decltype(&lua_close)> state_;
};

TEST(LuaPendingException, CrossesLuaFramesAsLuaErrorAndIsRethrownByTheHostEntry)
{
    struct Case {
        const char* name;
        const char* code;
        const char* log;  // what the script logged before the host entry returned
    };
    // In the caught cases the script keeps running after the error, yet Run still throws; the
    // other cases stop at the error, so their log stays empty, even when it passes out of nested
    // coroutines or an __index metamethod.
    const Case cases[] = {
        {"main chunk", "thrower() log('not reached')", ""},
        {"caught by a script pcall", "log(pcall(thrower)) log('goes on')",
         "false,host failure,goes on"},
        {"coroutine", "coroutine.wrap(thrower)() log('not reached')", ""},
        {"caught by coroutine.resume", "log(coroutine.resume(coroutine.create(thrower)))",
         "false,host failure"},
        {"nested coroutines",
         "coroutine.wrap(function() coroutine.wrap(function() coroutine.yield() end)() "
         "coroutine.wrap(thrower)() end)()",
         ""},
        {"metamethod", "local t = setmetatable({}, {__index = thrower}) log(t.x)", ""},
    };
    for (const Case& c : cases) {
        PlainLua lua;
        const int top = lua_gettop(lua.L());
        try {
            const std::string error = lua.Run(c.code);
            ADD_FAILURE() << c.name << ": nothing thrown, error '" << error << "'";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "host failure") << c.name;
        }
        EXPECT_EQ(lua.Log(), c.log) << c.name;
        EXPECT_EQ(lua_gettop(lua.L()), top) << c.name;
        EXPECT_FALSE(LuaHasPendingException(lua.L())) << c.name;
        EXPECT_EQ(lua.Run("log('still usable')"), "") << c.name;
    }
}

TEST(LuaPendingException, TheFirstExceptionIsKept)
{
    PlainLua lua;
    lua_register(lua.L(), "second", [](lua_State* L) {
        LuaCallHost(L, [] { throw std::logic_error("consequence"); });
        return 0;
    });
    // pcall(thrower) leaves the runtime_error pending, and the later logic_error does not replace
    // it.
    EXPECT_THROW(lua.Run("pcall(thrower) second()"), std::runtime_error);
}

TEST(LuaPendingException, AStaleExceptionIsDroppedByTheNextOutermostEntry)
{
    PlainLua lua;
    // An exception set before any entry is stale: the outermost LuaPCall discards it and the chunk
    // runs normally.
    LuaSetPendingException(lua.L(), std::make_exception_ptr(std::runtime_error("stale")));
    EXPECT_EQ(lua.Run("log('ok')"), "");
    EXPECT_EQ(lua.Log(), "ok");
}

TEST(LuaPendingException, AHostEntryNestedInLuaLeavesTheExceptionToTheOutermost)
{
    PlainLua lua;
    // A C function that enters Lua again, as host callbacks do; the inner entry rethrows and
    // the C function records the exception again for the outer one.
    lua_register(lua.L(), "reenter", [](lua_State* L) {
        LuaCallHost(L, [L] {
            lua_getglobal(L, "thrower");
            LuaPCall(L, 0, 0);
        });
        return 0;
    });
    // The outer entry rethrows only after the script has logged the caught error and gone on.
    EXPECT_THROW(lua.Run("log(pcall(reenter)) log('after')"), std::runtime_error);
    EXPECT_EQ(lua.Log(), "false,host failure,after");
}

}  // namespace
