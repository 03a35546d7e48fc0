#include "server/LuaDispatch.h"

#include "IAppBase.h"
#include "ServerAPI/IMessageLogger.h"
#include "config/LuaPendingException.h"
#include "config/TerminalText.h"
#include "config/Utf8.h"
#include "server/LuaRegistry.h"

#include <cctype>
#include <cstdio>
#include <exception>

void LuaReportError(lua_State* L)
{
    IMessageLogger* console = LuaRegistryPointer<IMessageLogger>(L, "CONSOLE");
    IAppBase* app = LuaRegistryPointer<IAppBase>(L, "APP");
    const char* text = lua_tostring(L, -1);  // converts a number in place, as Lua's own reports
    const std::wstring message = Utf8::ToWide(text ? text : "unknown error");
    if (console) {
        console->Log(message, MessageLevel::kError);
    } else {
        // An error may quote what a server or a file gave the script.
        std::fprintf(stderr, "%s\n", EscapeLinesToUtf8(message).c_str());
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

std::string LuaErrorMessage(const std::string& error)
{
    // A string chunk's name may hold colons: it ends at the quote and bracket that close it.
    const std::string quoted = "[string \"";
    size_t colon = std::string::npos;
    if (error.compare(0, quoted.size(), quoted) == 0) {
        const size_t close = error.find("\"]:", quoted.size());
        if (close != std::string::npos) colon = close + 2;
    } else if (const size_t first = error.find(':'); first != 0) {
        colon = first;
    }
    if (colon == std::string::npos) return error;
    size_t end = colon + 1;
    while (end < error.size() && std::isdigit(static_cast<unsigned char>(error[end]))) ++end;
    if (end == colon + 1 || error.compare(end, 2, ": ") != 0) return error;
    return error.substr(end + 2);
}
