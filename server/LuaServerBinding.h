#pragma once
// The binding of a Lua state to a ServerAPI: the registry slots "SERVER", "METRICS",
// "SERVER_LISTENER" and "SERVER_SUBSCRIPTION", the server listener that starts the script
// callbacks, the script's metric subscriptions and the table "actions".
#include <lua.hpp>
#include <string>
#include <vector>

class ServerAPI;

// Binds the state to server, dropping an earlier binding and the script's metric subscriptions;
// with null it only unbinds. Unbind before the server is destroyed.
void LuaBindServer(lua_State* L, ServerAPI* server);

// Replaces the script's metric subscriptions by one per URI, in order; nothing without a bound
// server.
void LuaReplaceMetricSubscriptions(lua_State* L, const std::vector<std::string>& uris);

// Pushes the table "actions": one table per action with the closures "run" and "wait".
void LuaPushActionsTable(lua_State* L);
