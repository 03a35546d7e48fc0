#pragma once
// C++ exceptions and Lua frames. Debian's Lua is the C build: a C++ exception unwinding through
// its frames is undefined behaviour. Host code that Lua calls catches the exception, records it
// here as pending, and raises a plain Lua error instead; every host-side entry into Lua
// (`LuaPCall`) rethrows the pending exception once Lua has returned.
#include <cstdint>
#include <exception>
#include <lua.hpp>
#include <type_traits>
#include <utility>

// Records e as the state's pending exception; an exception already pending is kept (it is the
// cause, later ones are its consequences).
void LuaSetPendingException(lua_State* L, std::exception_ptr e);
bool LuaHasPendingException(lua_State* L);
// Throws the pending exception and clears it; does nothing when none is pending.
void LuaRethrowPending(lua_State* L);

// lua_pcall for host code. When a C++ exception became pending while Lua ran, the results or
// the error object are popped and the exception is rethrown here, outside every Lua frame.
// The outermost call drops a pending exception left over from an earlier, abandoned run.
int LuaPCall(lua_State* L, int nargs, int nresults);

// Changes whenever host code enters or leaves Lua through LuaPCall, in any state of the process.
// Since host code runs scripts only through LuaPCall, what a host learned about a state's
// globals holds while this count is unchanged.
uint64_t LuaRunCount();

// Raises the pending exception as a Lua error (its description as message). Never returns.
[[noreturn]] void LuaRaisePending(lua_State* L);

// For Lua C functions: runs f, which may throw. A thrown exception is recorded as pending and
// raised as a Lua error after the handler has been left, so no C++ frame is skipped by the
// longjmp. f must not call Lua API functions that raise errors; f itself outlives the longjmp
// (a temporary of the caller's full expression), hence trivially destructible.
template <class F> void LuaCallHost(lua_State* L, F&& f)
{
    static_assert(std::is_trivially_destructible_v<std::remove_reference_t<F>>,
                  "capture by reference: the callable is alive when the Lua error is raised");
    bool failed = false;
    try {
        std::forward<F>(f)();
    } catch (...) {
        LuaSetPendingException(L, std::current_exception());
        failed = true;
    }
    if (failed) LuaRaisePending(L);
}
