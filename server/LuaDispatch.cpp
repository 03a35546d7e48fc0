#include "server/LuaDispatch.h"

#include "IAppBase.h"
#include "ServerAPI/IMessageLogger.h"
#include "config/LuaPendingException.h"
#include "config/Utf8.h"
#include "server/LuaRegistry.h"

#include <cstdio>
#include <exception>

void LuaReportError(lua_State* L)
{
    IMessageLogger* console = LuaRegistryPointer<IMessageLogger>(L, "CONSOLE");
    IAppBase* app = LuaRegistryPointer<IAppBase>(L, "APP");
    const char* text = lua_tostring(L, -1);  // converts a number in place, as Lua's own reports
    if (console) {
        console->Log(Utf8::ToWide(text ? text : "unknown error"), MessageLevel::kError);
    } else {
        std::fprintf(stderr, "%s\n", text ? text : "unknown error");
    }
    if (!app) return;
    try {
        app->ExitOnError();
    } catch (...) {
        // Host code below may be a Lua C function: it must find the exception pending.
        LuaSetPendingException(L, std::current_exception());
        throw;
    }
}

void LuaDispatch(lua_State* L, int nargs)
{
    if (LuaPCall(L, nargs, 0) == LUA_OK) return;
    struct PopOnExit {
        lua_State* L;
        ~PopOnExit() { lua_pop(L, 1); }
    } pop{L};
    LuaReportError(L);
}
