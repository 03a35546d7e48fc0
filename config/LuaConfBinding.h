#pragma once
// The Lua view of a configuration tree: proxies with the metatables "conf_table" and
// "conf_array" that read and change the variables in place.
#include "config/IVar.h"

#include <lua.hpp>

// Registers the two metatables (again on later calls) and stores a "conf_table" proxy for
// root as the global of the given name. The tree may die before the state: a proxy whose
// variable is gone raises an error when used.
void luaT_registerconf(lua_State* L, const char* name, Config::IVarTable* root);
