#pragma once
// How host code calls into a script and reports the script's errors: the one path of every
// binding's callbacks, so that an error reaches "CONSOLE" and "APP" the same way everywhere.
#include <lua.hpp>
#include <string>

// Reports the error object on the stack top on "CONSOLE" as an error (or on stderr without one)
// and then calls IAppBase::ExitOnError of "APP", which may throw to end the run: call it from
// host code only, never from inside a Lua C function. The error object stays on the stack.
void LuaReportError(lua_State* L);

// Calls the function below its nargs arguments (a dispatch function of a listener) through
// LuaPCall; a script error is reported with LuaReportError and popped. A pending C++ exception,
// and the one ExitOnError may throw, leave through here.
void LuaDispatch(lua_State* L, int nargs);

// The message of a Lua error text without the position Lua puts before a message raised in a
// chunk ("name:line: ", or "[string \"...\"]:line: " for a chunk loaded from a string); a text
// without one is returned as it is.
std::string LuaErrorMessage(const std::string& error);
