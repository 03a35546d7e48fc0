#pragma once
// The bridge between a Lua state and the measurement-server model: the script globals (print,
// subscribe, connect, selectapp, actions, ...) and the script callbacks (on_connect, on_metric,
// ...). Everything runs on the main thread.
//
// The host stores its objects as light userdata in these registry fields before scripts run,
// each as a pointer to exactly the interface named:
//   "CONNECTION" ISchemeHandler*      "STATUS"     IMessageLogger*   "CONSOLE" IMessageLogger*
//   "APP"        IAppBase*            "CONSOLELOG" UI::IConsoleBuffer* (desktop program only)
// The binding to a server is server/LuaServerBinding.h, the calls into scripts with their error
// reports server/LuaDispatch.h. Host code enters Lua only through LuaPCall
// (config/LuaPendingException.h).
#include <lua.hpp>

// Installs the script globals and the table "actions", and the registry tables "appwaiters" and
// "actionwaiters". Call once per state, after luaL_openlibs (its "print" replaces the standard
// one).
void LuaRegisterServerFunctions(lua_State* L);
