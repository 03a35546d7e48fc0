#pragma once
#include "console/ConsoleOptions.h"

struct lua_State;

// Builds the script's global table "argv" from the -arg pairs and the parsed options.
void SetArgvGlobal(lua_State* L, const ConsoleOptions& options);
