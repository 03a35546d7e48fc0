#include "server/LuaAsync.h"

#include "config/LuaPendingException.h"
#include "server/LuaRegistry.h"

namespace {

constexpr const char* kConditionMeta = "condition_variable";
constexpr const char* kWaiters = "waiters";
constexpr const char* kQueues = "cvqueues";
constexpr const char* kTimers = "timers";

void PushRegistryTable(lua_State* L, const char* name)
{
    lua_getfield(L, LUA_REGISTRYINDEX, name);
}

// waiters[thread at threadIndex] := the value on the stack top, which is popped; nil removes.
void SetWaiter(lua_State* L, int threadIndex)
{
    threadIndex = lua_absindex(L, threadIndex);
    PushRegistryTable(L, kWaiters);
    lua_pushvalue(L, threadIndex);
    lua_rotate(L, -3, -1);  // waiters, thread, value
    lua_rawset(L, -3);
    lua_pop(L, 1);
}

// Resumes co, whose thread object is at coIndex of L, with the nargs values on co's stack, and
// records the outcome in "waiters". On an error the error object is left on L's top.
int ResumeAndRecord(lua_State* L, int coIndex, lua_State* co, int nargs)
{
    coIndex = lua_absindex(L, coIndex);
    const int status = lua_resume(co, L, nargs);
    if (status == LUA_YIELD) {
        const int yielded = lua_gettop(co);
        if (yielded > 0) {
            lua_xmove(co, L, 1);  // the last yielded value: what the thread waits on
            lua_pop(co, yielded - 1);
        } else {
            lua_pushnil(L);
        }
        SetWaiter(L, coIndex);
        return status;
    }
    if (status != LUA_OK) lua_xmove(co, L, 1);
    lua_pushnil(L);
    SetWaiter(L, coIndex);
    return status;
}

// Runs the function at -(nargs + 1) with its arguments in a new thread, which takes the
// function's place on L's stack. An error before the first wait is raised in L.
void StartThread(lua_State* L, int nargs)
{
    lua_State* co = lua_newthread(L);
    lua_insert(L, -(nargs + 2));
    if (!lua_checkstack(co, nargs + 1)) luaL_error(L, "too many arguments");
    lua_xmove(L, co, nargs + 1);
    if (lua_isnil(co, 1)) return;
    if (ResumeAndRecord(L, -1, co, nargs) > LUA_YIELD) {
        lua_remove(L, -2);  // the thread object
        lua_error(L);
    }
}

// Appends the running thread to the queue of the condition variable at index.
void Enqueue(lua_State* L, int index)
{
    index = lua_absindex(L, index);
    PushRegistryTable(L, kQueues);
    lua_pushvalue(L, index);
    if (lua_rawget(L, -2) != LUA_TTABLE) {
        lua_pop(L, 1);
        lua_newtable(L);
        lua_pushvalue(L, index);
        lua_pushvalue(L, -2);
        lua_rawset(L, -4);
    }
    lua_pushthread(L);
    lua_rawseti(L, -2, static_cast<lua_Integer>(lua_rawlen(L, -2)) + 1);
    lua_pop(L, 2);
}

// Removes the first occurrence of the value at valueIndex from the sequence at queueIndex,
// moving the later entries down by one.
void RemoveFirst(lua_State* L, int queueIndex, int valueIndex)
{
    const lua_Integer count = static_cast<lua_Integer>(lua_rawlen(L, queueIndex));
    lua_Integer found = 0;
    for (lua_Integer i = 1; i <= count && found == 0; ++i) {
        lua_rawgeti(L, queueIndex, i);
        if (lua_rawequal(L, -1, valueIndex)) found = i;
        lua_pop(L, 1);
    }
    if (found == 0) return;
    for (lua_Integer i = found; i < count; ++i) {
        lua_rawgeti(L, queueIndex, i + 1);
        lua_rawseti(L, queueIndex, i);
    }
    lua_pushnil(L);
    lua_rawseti(L, queueIndex, count);
}

void Notify(lua_State* L, int index)
{
    index = lua_absindex(L, index);
    PushRegistryTable(L, kQueues);
    lua_pushvalue(L, index);
    lua_rawget(L, -2);  // the old queue
    lua_pushvalue(L, index);
    lua_newtable(L);
    lua_rawset(L, -4);  // threads that start to wait during this call wait for the next notify
    const int queue = lua_gettop(L);
    if (!lua_istable(L, queue)) {
        lua_pop(L, 2);
        return;
    }
    PushRegistryTable(L, kWaiters);
    const int waiters = lua_gettop(L);
    const lua_Integer count = static_cast<lua_Integer>(lua_rawlen(L, queue));
    for (lua_Integer i = 1; i <= count; ++i) {
        if (lua_rawgeti(L, queue, i) != LUA_TTHREAD) {
            lua_pop(L, 1);
            continue;
        }
        lua_State* co = lua_tothread(L, -1);
        lua_pushvalue(L, -1);
        const bool registered = lua_rawget(L, waiters) != LUA_TNIL;
        lua_pop(L, 1);
        if (registered && lua_status(co) == LUA_YIELD && ResumeAndRecord(L, -1, co, 0) > LUA_YIELD)
            lua_error(L);
        lua_pop(L, 1);
    }
    lua_pop(L, 3);
}

int ConditionWait(lua_State* L)
{
    luaL_checkudata(L, 1, kConditionMeta);
    lua_settop(L, 1);
    return LuaWaitCondition(L);
}

int ConditionNotify(lua_State* L)
{
    luaL_checkudata(L, 1, kConditionMeta);
    Notify(L, 1);
    return 0;
}

int ConditionToString(lua_State* L)
{
    lua_pushfstring(L, "condition_variable (%p)", luaL_checkudata(L, 1, kConditionMeta));
    return 1;
}

int AsyncThread(lua_State* L)
{
    luaL_checktype(L, 1, LUA_TFUNCTION);
    StartThread(L, lua_gettop(L) - 1);
    return 1;
}

int AsyncStop(lua_State* L)
{
    luaL_checktype(L, 1, LUA_TTHREAD);
    if (lua_tothread(L, 1) == L) {
        lua_pushnil(L);  // the resumer records nil: the thread leaves "waiters" for good
        return lua_yield(L, 1);
    }
    lua_settop(L, 1);
    PushRegistryTable(L, kWaiters);  // 2
    lua_pushvalue(L, 1);
    if (lua_rawget(L, 2) != LUA_TNIL) {  // 3: what the thread waits on
        PushRegistryTable(L, kQueues);   // 4
        lua_pushvalue(L, 3);
        if (lua_rawget(L, 4) == LUA_TTABLE) RemoveFirst(L, 5, 1);
    }
    lua_pushvalue(L, 1);
    lua_pushnil(L);
    lua_rawset(L, 2);
    return 0;
}

int AsyncSleep(lua_State* L)
{
    const lua_Number seconds = luaL_checknumber(L, 1);
    LuaNewCondition(L);
    PushRegistryTable(L, kTimers);
    lua_pushvalue(L, -2);
    lua_pushnumber(L, -seconds);  // negative: not yet counted by an update
    lua_rawset(L, -3);
    lua_pop(L, 1);
    return LuaWaitCondition(L);
}

int AsyncCondition(lua_State* L)
{
    LuaNewCondition(L);
    return 1;
}

}  // namespace

int luaopen_async(lua_State* L)
{
    static const luaL_Reg conditionFunctions[] = {{"wait", ConditionWait},
                                                  {"notify", ConditionNotify},
                                                  {"__tostring", ConditionToString},
                                                  {nullptr, nullptr}};
    static const luaL_Reg moduleFunctions[] = {{"thread", AsyncThread},
                                               {"stop", AsyncStop},
                                               {"sleep", AsyncSleep},
                                               {"condition", AsyncCondition},
                                               {nullptr, nullptr}};

    luaL_newmetatable(L, kConditionMeta);
    lua_pushvalue(L, -1);
    lua_setfield(L, -2, "__index");
    luaL_setfuncs(L, conditionFunctions, 0);
    lua_pop(L, 1);
    lua_newtable(L);
    lua_setfield(L, LUA_REGISTRYINDEX, kWaiters);
    LuaNewWeakKeyTable(L);
    lua_setfield(L, LUA_REGISTRYINDEX, kTimers);
    LuaNewWeakKeyTable(L);
    lua_setfield(L, LUA_REGISTRYINDEX, kQueues);
    luaL_newlib(L, moduleFunctions);  // checks the Lua version too
    return 1;
}

void LuaStartCoroutine(lua_State* L, int n)
{
    StartThread(L, n);
}

void LuaAsyncUpdate(lua_State* L, double elapsed)
{
    PushRegistryTable(L, kTimers);
    const int timers = lua_gettop(L);
    lua_pushnil(L);
    while (lua_next(L, timers) != 0) {  // timers made since the last update count from now on
        const lua_Number value = lua_tonumber(L, -1);
        lua_pop(L, 1);
        if (value < 0) {
            lua_pushvalue(L, -1);
            lua_pushnumber(L, -value);
            lua_rawset(L, timers);
        }
    }
    // Expired timers are only collected during the walk and woken after it: a woken thread that
    // sleeps again adds a key, and lua_next is undefined when keys are added mid-walk.
    lua_newtable(L);
    const int due = lua_gettop(L);
    lua_Integer dueCount = 0;
    lua_pushnil(L);
    while (lua_next(L, timers) != 0) {
        const lua_Number value = lua_tonumber(L, -1);
        lua_pop(L, 1);
        if (!(value > 0)) continue;
        lua_pushvalue(L, -1);
        if (elapsed >= value) {
            lua_rawseti(L, due, ++dueCount);
        } else {
            lua_pushnumber(L, value - elapsed);
            lua_rawset(L, timers);
        }
    }
    for (lua_Integer i = 1; i <= dueCount; ++i) {
        lua_rawgeti(L, due, i);
        lua_pushvalue(L, -1);
        lua_pushnil(L);
        lua_rawset(L, timers);
        Notify(L, -1);
        lua_pop(L, 1);
    }
    lua_pop(L, 2);
}

void LuaNewCondition(lua_State* L)
{
    lua_newuserdata(L, 0);
    luaL_setmetatable(L, kConditionMeta);
    PushRegistryTable(L, kQueues);
    lua_pushvalue(L, -2);
    lua_newtable(L);
    lua_rawset(L, -3);
    lua_pop(L, 1);
}

int LuaWaitCondition(lua_State* L)
{
    // Outside a coroutine lua_yield raises Lua's own error; the thread is then not queued.
    if (lua_isyieldable(L)) Enqueue(L, -1);
    return lua_yield(L, 1);
}

void LuaNotifyCondition(lua_State* L, int index)
{
    Notify(L, index);
}

int LuaAsyncStep(lua_State* L, double elapsed)
{
    lua_pushcfunction(L, [](lua_State* S) {
        LuaAsyncUpdate(S, lua_tonumber(S, 1));
        return 0;
    });
    lua_pushnumber(L, elapsed);
    return LuaPCall(L, 1, 0);
}
