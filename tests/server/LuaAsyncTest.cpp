/*
 * Exercises the Lua async module through LuaTestState, whose Run and Update return the error text
 * or "" on success, and whose Log returns the comma-joined entries logged since the last call. A
 * thread started with async.thread runs at once until its first wait. Condition variables wake
 * their waiters on notify. Sleepers wake only inside Update, which adds its time step to their
 * elapsed time. Errors and host exceptions come out of whichever entry resumed the thread, and the
 * state stays usable afterwards.
 */
#include "tests/support/LuaTestState.h"

#include <gtest/gtest.h>
#include <stdexcept>

namespace {

// Extra arguments to async.thread reach the function. A thread that never waits is already dead
// when async.thread returns, and one blocked in cv:wait is suspended until the notify.
TEST(LuaAsync, ThreadRunsAtOnceUntilItsFirstWait)
{
    LuaTestState lua;
    ASSERT_EQ(lua.Run("local t = async.thread(function(a, b) log(a .. b) end, 'x', 'y') "
                      "log(coroutine.status(t)) "
                      "cv = async.condition() "
                      "w = async.thread(function() log('before') cv:wait() log('after') end) "
                      "log(coroutine.status(w))"),
              "");
    EXPECT_EQ(lua.Log(), "xy,dead,before,suspended");
    ASSERT_EQ(lua.Run("cv:notify() log(coroutine.status(w))"), "");
    EXPECT_EQ(lua.Log(), "after,dead");
}

// The notify before any thread waits wakes nothing. The set of waiters is taken when notify
// begins, so 'a', waiting again while that notify is still running, is left for the next one.
TEST(LuaAsync, NotifyWakesWaitersInWaitOrderAndOnlyThoseWaitingAtThatMoment)
{
    LuaTestState lua;
    ASSERT_EQ(lua.Run("cv = async.condition() cv:notify() "
                      "for _, name in ipairs({'a', 'b', 'c'}) do "
                      "  async.thread(function() cv:wait() log(name) "
                      "    if name == 'a' then cv:wait() log('a again') end end) "
                      "end "
                      "cv:notify()"),
              "");
    EXPECT_EQ(lua.Log(), "a,b,c");  // 'a' waits again during the notify: not woken by it
    ASSERT_EQ(lua.Run("cv:notify()"), "");
    EXPECT_EQ(lua.Log(), "a again");
    ASSERT_EQ(lua.Run("cv:notify()"), "");
    EXPECT_EQ(lua.Log(), "");
}

// tostring gives "condition_variable (0x...)". It is the same for one object and differs between
// two objects.
TEST(LuaAsync, ConditionVariableFormsItsText)
{
    LuaTestState lua;
    ASSERT_EQ(lua.Run("local cv = async.condition() log(tostring(cv):match("
                      "'^condition_variable %(0x%x+%)$') ~= nil, tostring(cv) == tostring(cv), "
                      "tostring(cv) ~= tostring(async.condition()))"),
              "");
    EXPECT_EQ(lua.Log(), "true,true,true");
}

// Time before the first Update is not counted: 0.3 leaves the 0.5 sleeper asleep, and the second
// 0.3 brings its total to 0.6, which wakes it.
TEST(LuaAsync, SleepStartsCountingAtTheNextUpdate)
{
    LuaTestState lua;
    ASSERT_EQ(lua.Run("async.thread(function() async.sleep(0.5) log('woke') end)"), "");
    ASSERT_EQ(lua.Update(0.3), "");
    EXPECT_EQ(lua.Log(), "");
    ASSERT_EQ(lua.Update(0.3), "");
    EXPECT_EQ(lua.Log(), "woke");
}

TEST(LuaAsync, SleepDurations)
{
    struct Case {
        const char* name;
        double seconds;
        std::vector<double> updates;
        // Index, counted from 1, of the update after which "woke" was logged, or 0 if it never
        // was.
        size_t wakesAfter;  // number of updates; 0: never
    };
    // A sleep of -0.5 wakes once 0.3 + 0.3 passes 0.5. A sleep of 0 is never woken, even after 1e9
    // seconds.
    const Case cases[] = {
        {"exact", 0.5, {0.5}, 1},
        {"accumulated", 1.0, {0.25, 0.25, 0.25, 0.25}, 4},
        {"negative counts like its absolute value", -0.5, {0.3, 0.3}, 2},
        {"zero never expires", 0.0, {1.0, 1e9}, 0},
    };
    for (const Case& c : cases) {
        LuaTestState lua;
        ASSERT_EQ(lua.Run("async.thread(function() async.sleep(" + std::to_string(c.seconds) +
                          ") log('woke') end)"),
                  "")
            << c.name;
        size_t woke = 0;
        // Stops feeding updates as soon as the thread has woken, so woke holds the first update
        // that did it.
        for (size_t i = 0; i < c.updates.size() && woke == 0; ++i) {
            ASSERT_EQ(lua.Update(c.updates[i]), "") << c.name;
            if (lua.Log() == "woke") woke = i + 1;
        }
        EXPECT_EQ(woke, c.wakesAfter) << c.name;
    }
}

// Each update of 1.0 wakes each of the 64 threads exactly once. The sleep of 0.1 that a thread
// starts while being woken is left for the next update, so count grows by 64 per pass and not by
// about ten times that.
TEST(LuaAsync, ThreadsThatSleepAgainWhenWokenWaitForTheNextUpdate)
{
    LuaTestState lua;
    ASSERT_EQ(lua.Run("count = 0 "
                      "for i = 1, 64 do async.thread(function() "
                      "  while true do async.sleep(0.1) count = count + 1 end end) end"),
              "");
    for (int pass = 1; pass <= 3; ++pass) {
        ASSERT_EQ(lua.Update(1.0), "");
        ASSERT_EQ(lua.Run("log(count)"), "");
        EXPECT_EQ(lua.Log(), std::to_string(64 * pass)) << "pass " << pass;
    }
}

// async.stop takes a sleeper off the timers, so later updates never resume it.
TEST(LuaAsync, StoppedSleeperNeverRunsAgain)
{
    LuaTestState lua;
    ASSERT_EQ(lua.Run("t = async.thread(function() async.sleep(0.1) log('ran') end) "
                      "async.stop(t)"),
              "");
    ASSERT_EQ(lua.Update(1.0), "");
    ASSERT_EQ(lua.Update(1.0), "");
    EXPECT_EQ(lua.Log(), "");
}

// Stopping the same waiter twice, and stopping a coroutine that async never started, raise no
// error. Only 'b' is still queued for the notify.
TEST(LuaAsync, StoppedWaiterLeavesTheQueueAndTheOthersStillWake)
{
    LuaTestState lua;
    ASSERT_EQ(lua.Run("cv = async.condition() "
                      "a = async.thread(function() cv:wait() log('a') end) "
                      "b = async.thread(function() cv:wait() log('b') end) "
                      "async.stop(a) async.stop(a) cv:notify() "
                      "async.stop(coroutine.create(print))"),
              "");
    EXPECT_EQ(lua.Log(), "b");
}

// Stopping the running thread suspends it at that point for good, so neither a notify on a new
// condition nor an update of 10 seconds logs 'two'.
TEST(LuaAsync, StopOfTheRunningThreadEndsItThere)
{
    LuaTestState lua;
    ASSERT_EQ(lua.Run("t = async.thread(function() log('one') async.stop(coroutine.running()) "
                      "log('two') end) "
                      "log(coroutine.status(t))"),
              "");
    EXPECT_EQ(lua.Log(), "one,suspended");
    ASSERT_EQ(lua.Run("cv = async.condition() cv:notify()"), "");
    ASSERT_EQ(lua.Update(10), "");
    EXPECT_EQ(lua.Log(), "");
}

// The thread runs inside async.thread, so an error raised before its first wait is raised by
// async.thread itself.
TEST(LuaAsync, ErrorBeforeTheFirstWaitIsRaisedInTheCaller)
{
    LuaTestState lua;
    ASSERT_EQ(lua.Run("log(pcall(async.thread, function() error('boom', 0) end))"), "");
    EXPECT_EQ(lua.Log(), "false,boom");
}

// Waiters wake in order. 'a' runs, then the second waiter's error is raised by the notify. The
// third waiter is dropped as well, since the next notify logs nothing.
TEST(LuaAsync, ErrorOfAWokenThreadIsRaisedByNotifyAndStopsTheRest)
{
    LuaTestState lua;
    ASSERT_EQ(lua.Run("cv = async.condition() "
                      "async.thread(function() cv:wait() log('a') end) "
                      "async.thread(function() cv:wait() error('bad', 0) end) "
                      "async.thread(function() cv:wait() log('c') end) "
                      "log(pcall(cv.notify, cv)) cv:notify()"),
              "");
    EXPECT_EQ(lua.Log(), "a,false,bad");
}

// Update(2) raises the error of the 1-second sleeper. The 5-second sleeper still wakes normally
// once the total passes 5, on the third update.
TEST(LuaAsync, ErrorOfAWokenSleeperIsRaisedByTheUpdate)
{
    LuaTestState lua;
    ASSERT_EQ(lua.Run("async.thread(function() async.sleep(1) error('late', 0) end) "
                      "async.thread(function() async.sleep(5) log('later') end)"),
              "");
    EXPECT_EQ(lua.Update(2), "late");
    ASSERT_EQ(lua.Update(2), "");
    EXPECT_EQ(lua.Log(), "");
    ASSERT_EQ(lua.Update(2), "");
    EXPECT_EQ(lua.Log(), "later");
}

// Each case must fail with an error that ends in the given text: an argument-type message for
// wrong arguments, or the Lua message for a wait or sleep outside a coroutine.
TEST(LuaAsync, ArgumentAndYieldErrors)
{
    struct Case {
        const char* code;
        const char* expectedSuffix;
    };
    const Case cases[] = {
        {"async.sleep('x')", "number expected, got string)"},
        {"async.condition().wait(5)", "condition_variable expected, got number)"},
        {"async.condition().notify({})", "condition_variable expected, got table)"},
        {"async.thread(1)", "function expected, got number)"},
        {"async.stop(1)", "thread expected, got number)"},
        {"async.condition():wait()", "attempt to yield from outside a coroutine"},
        {"async.sleep(1)", "attempt to yield from outside a coroutine"},
    };
    for (const Case& c : cases) {
        LuaTestState lua;
        const std::string error = lua.Run(c.code);
        const std::string suffix = c.expectedSuffix;
        // Makes sure the error is at least as long as the suffix before substr takes its end.
        ASSERT_GE(error.size(), suffix.size()) << c.code << ": " << error;
        EXPECT_EQ(error.substr(error.size() - suffix.size()), suffix) << c.code;
    }
}

// After a sleeper is stopped and a condition is left unreferenced, the registry tables timers,
// cvqueues and waiters must all be empty once garbage is collected.
TEST(LuaAsync, UnreferencedConditionVariablesAreCollectedWithQueueAndTimer)
{
    LuaTestState lua;
    ASSERT_EQ(
        lua.Run("t = async.thread(function() async.sleep(3) end) async.stop(t) "
                "async.condition() t = nil collectgarbage() collectgarbage() "
                "local r = debug.getregistry() "
                "log(next(r.timers) == nil, next(r.cvqueues) == nil, next(r.waiters) == nil)"),
        "");
    EXPECT_EQ(lua.Log(), "true,true,true");
}

// The function is at index 1, and the count of the arguments after it is passed. The result is
// whether slot 1 then holds a thread, and the test expects true even when nil was passed.
int StartFromHost(lua_State* L)
{
    LuaStartCoroutine(L, lua_gettop(L) - 1);
    lua_pushboolean(L, lua_isthread(L, 1));
    return 1;
}

TEST(LuaAsync, HostStartsCallbacksAsCoroutines)
{
    LuaTestState lua;
    lua_register(lua.get(), "start", StartFromHost);
    ASSERT_EQ(lua.Run("log(start(function(a, b) log(a + b) async.sleep(1) log('later') end, 1, 2)) "
                      "log(start(nil, 1))"),
              "");
    // "3" comes before "true": the callback runs up to its sleep before start returns.
    EXPECT_EQ(lua.Log(), "3,true,true");
    ASSERT_EQ(lua.Update(1), "");
    EXPECT_EQ(lua.Log(), "later");
}

// Throws a C++ exception from inside LuaCallHost, so that it has to cross the coroutine resumes.
int Thrower(lua_State* L)
{
    LuaCallHost(L, [] { throw std::runtime_error("host failure"); });
    return 0;
}

// A host exception raised in a thread crosses the module's resumes as a Lua error and comes out
// of the host entry that started or woke the thread.
TEST(LuaAsync, HostExceptionsOfThreadsReachTheHostEntry)
{
    struct Case {
        const char* name;
        const char* code;
        // An update of 0 means the exception must come out of Run.
        double update;  // > 0: the exception comes out of the update instead
    };
    const Case cases[] = {
        {"new thread", "async.thread(thrower)", 0},
        {"nested threads", "async.thread(function() async.thread(thrower) end)", 0},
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
        // Stack height before the run; an exception must leave the stack at this height.
        const int top = lua_gettop(lua.get());
        try {
            const std::string error = lua.Run(c.code);
            ASSERT_EQ(error, "") << c.name;
            // Reaching the next line means neither Run nor Update let the exception out.
            if (c.update > 0) lua.Update(c.update);
            ADD_FAILURE() << c.name << ": nothing thrown";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "host failure") << c.name;
        }
        // After the exception the stack is balanced, no exception is left pending, and the state
        // still runs code.
        EXPECT_EQ(lua_gettop(lua.get()), top) << c.name;
        EXPECT_FALSE(LuaHasPendingException(lua.get())) << c.name;
        EXPECT_EQ(lua.Run("log('still usable')"), "") << c.name;
    }
}

}  // namespace
