#pragma once
// Internal to the Lua server interface: the parts of the binding that the script globals use.
#include <string>
#include <vector>

#include <lua.hpp>

// Replaces the script's metric subscriptions by one per URI, in order; nothing without a bound
// server.
void LuaReplaceMetricSubscriptions(lua_State* L, const std::vector<std::string>& uris);

// Pushes the table "actions": one table per action with the closures "run" and "wait".
void LuaPushActionsTable(lua_State* L);
