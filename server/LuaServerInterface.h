#pragma once
// The bridge between a Lua state and the measurement-server model: the script globals (print,
// subscribe, connect, selectapp, actions, ...) and the script callbacks (on_connect, on_metric,
// ...). Everything runs on the main thread.
//
// The host stores its objects as light userdata in these registry fields before scripts run,
// each as a pointer to exactly the interface named:
//   "CONNECTION" ISchemeHandler*      "STATUS"     IMessageLogger*   "CONSOLE" IMessageLogger*
//   "APP"        IAppBase*            "CONSOLELOG" UI::IConsoleBuffer* (desktop program only)
// Host code enters Lua only through LuaPCall (config/LuaPendingException.h).
#include <lua.hpp>

class ServerAPI;

// Installs the script globals and the table "actions", and the registry tables "appwaiters" and
// "actionwaiters". Call once per state, after luaL_openlibs (its "print" replaces the standard
// one).
void LuaRegisterServerFunctions(lua_State* L);

// Binds the state to server, dropping an earlier binding and the script's metric subscriptions;
// with null it only unbinds. Unbind before the server is destroyed.
void LuaBindServer(lua_State* L, ServerAPI* server);

// Reports the error object on the stack top on "CONSOLE" at level 3 (or on stderr without one)
// and then calls IAppBase::ExitOnError of "APP", which may throw to end the run: call it from
// host code only, never from inside a Lua C function. The error object stays on the stack.
void LuaReportError(lua_State* L);

// Calls the function below its nargs arguments (a dispatch function of a listener) through
// LuaPCall; a script error is reported with LuaReportError and popped. A pending C++ exception,
// and the one ExitOnError may throw, leave through here.
void LuaDispatch(lua_State* L, int nargs);
