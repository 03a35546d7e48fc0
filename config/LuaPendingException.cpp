#include "config/LuaPendingException.h"

#include <atomic>
#include <cstdio>
#include <new>

namespace {

struct PendingState {
    std::exception_ptr pending;
    int depth = 0;  // nesting of LuaPCall on this state
};

const char kRegistryKey = 0;  // its address keys the state's record in the registry
std::atomic<uint64_t> g_luaRuns{0};

int CollectPendingState(lua_State* L)
{
    static_cast<PendingState*>(lua_touserdata(L, 1))->~PendingState();
    return 0;
}

PendingState& GetPendingState(lua_State* L)
{
    if (lua_rawgetp(L, LUA_REGISTRYINDEX, &kRegistryKey) == LUA_TUSERDATA) {
        auto* state = static_cast<PendingState*>(lua_touserdata(L, -1));
        lua_pop(L, 1);
        return *state;
    }
    lua_pop(L, 1);
    auto* state = new (lua_newuserdata(L, sizeof(PendingState))) PendingState();
    lua_createtable(L, 0, 1);
    lua_pushcfunction(L, CollectPendingState);
    lua_setfield(L, -2, "__gc");
    lua_setmetatable(L, -2);
    lua_rawsetp(L, LUA_REGISTRYINDEX, &kRegistryKey);
    return *state;
}

// Copies the description into buffer; kept apart so that no C++ object lives across lua_error.
void DescribePending(lua_State* L, char* buffer, size_t size)
{
    std::snprintf(buffer, size, "%s", "C++ exception");
    std::exception_ptr e = GetPendingState(L).pending;
    if (!e) return;
    try {
        std::rethrow_exception(e);
    } catch (const std::exception& ex) {
        std::snprintf(buffer, size, "%s", ex.what());
    } catch (...) {
        // Not a std::exception: the generic text stays.
    }
}

}  // namespace

void LuaSetPendingException(lua_State* L, std::exception_ptr e)
{
    PendingState& state = GetPendingState(L);
    if (!state.pending) state.pending = std::move(e);
}

bool LuaHasPendingException(lua_State* L)
{
    return static_cast<bool>(GetPendingState(L).pending);
}

void LuaRethrowPending(lua_State* L)
{
    PendingState& state = GetPendingState(L);
    if (!state.pending) return;
    std::exception_ptr e = std::move(state.pending);
    state.pending = nullptr;
    std::rethrow_exception(e);
}

uint64_t LuaRunCount()
{
    return g_luaRuns.load(std::memory_order_relaxed);
}

int LuaPCall(lua_State* L, int nargs, int nresults)
{
    PendingState& state = GetPendingState(L);
    if (state.depth == 0) state.pending = nullptr;
    const int base = lua_gettop(L) - nargs - 1;
    ++state.depth;
    g_luaRuns.fetch_add(1, std::memory_order_relaxed);
    const int status = lua_pcall(L, nargs, nresults, 0);
    // Counted again on the way out: what was cached while the code ran may be stale now.
    g_luaRuns.fetch_add(1, std::memory_order_relaxed);
    --state.depth;
    if (state.pending) {
        lua_settop(L, base);
        LuaRethrowPending(L);
    }
    return status;
}

void LuaRaisePending(lua_State* L)
{
    char text[512];
    DescribePending(L, text, sizeof text);
    lua_pushstring(L, text);
    lua_error(L);
    std::terminate();  // lua_error does not return
}
