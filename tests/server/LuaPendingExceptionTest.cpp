/*
 * Tests how a C++ exception thrown in a host function called from Lua gets back to C++.
 * LuaCallHost turns it into a Lua error that carries the exception's description and keeps the
 * exception pending on the state. The outermost host entry, Run or Update of LuaTestState,
 * rethrows it. The cases cover the main chunk, a script pcall, coroutines started by async.thread,
 * and coroutines woken by sleep or a condition during Update. After each case the stack has its
 * earlier height, nothing is pending, and the state still runs code.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "tests/support/LuaTestState.h"

namespace {

int Thrower(lua_State* L)
{
    // The exception leaves Thrower as a Lua error, so the return below is only reached if the
    // lambda returns.
    LuaCallHost(L, [] { throw std::runtime_error("host failure"); });
    return 0;
}

struct Case {
    const char* name;
    const char* code;
    // With 0, Run itself throws; with 1, the script only sleeps or waits, Run returns "", and
    // Update(1) wakes the coroutine that throws.
    double update; // > 0: the exception comes out of the update instead
};

TEST(LuaPendingException, CrossesLuaFramesAsLuaErrorAndIsRethrownByTheHostEntry)
{
    // A script pcall that catches the error still ends in a C++ throw, because the pending
    // exception survives the pcall.
    const Case cases[] = {
        {"main chunk", "thrower() log('not reached')", 0},
        {"caught by a script pcall", "log(pcall(thrower)) log('goes on')", 0},
        {"new coroutine", "async.thread(thrower)", 0},
        {"nested coroutines", "async.thread(function() async.thread(thrower) end)", 0},
        {"woken sleeper", "async.thread(function() async.sleep(1) thrower() end)", 1},
        {"woken waiter",
         "async.thread(function() async.sleep(1) end) "
         "cv = async.condition() async.thread(function() cv:wait() thrower() end) "
         "async.thread(function() async.sleep(1) cv:notify() end)",
         1},
    };
    for (const Case& c : cases) {
        LuaTestState lua;
        lua_register(lua.get(), "thrower", Thrower);
        const int top = lua_gettop(lua.get());
        try {
            const std::string error = lua.Run(c.code);
            ASSERT_EQ(error, "") << c.name;
            if (c.update > 0) lua.Update(c.update);
            // Reached only when neither Run nor Update threw.
            ADD_FAILURE() << c.name << ": nothing thrown";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "host failure") << c.name;
        }
        // top was read before the try, so equality shows the error value was popped even on the
        // throwing path.
        EXPECT_EQ(lua_gettop(lua.get()), top) << c.name;
        EXPECT_FALSE(LuaHasPendingException(lua.get())) << c.name;
        EXPECT_EQ(lua.Run("log('still usable')"), "") << c.name;
    }
}

TEST(LuaPendingException, ScriptPcallSeesTheDescription)
{
    LuaTestState lua;
    lua_register(lua.get(), "thrower", Thrower);
    // pcall returns false and the description, select(2, ...) logs it, and Run still throws
    // afterwards because the exception stayed pending.
    EXPECT_THROW(lua.Run("log(select(2, pcall(thrower)))"), std::runtime_error);
    EXPECT_EQ(lua.Log(), "host failure");
}

TEST(LuaPendingException, AStaleExceptionIsDroppedByTheNextOutermostEntry)
{
    LuaTestState lua;
    // A pending exception with no Lua error behind it is dropped by the next Run instead of being
    // rethrown, so the script runs normally.
    LuaSetPendingException(lua.get(), std::make_exception_ptr(std::runtime_error("stale")));
    EXPECT_EQ(lua.Run("log('ok')"), "");
    EXPECT_EQ(lua.Log(), "ok");
}

} // namespace
