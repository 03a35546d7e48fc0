#pragma once
// The CSV exporter as Lua scripts see it: the globals "csv_export" and "switch_metric_set", and
// the callback "on_exporterstate" with the state word.
#include <lua.hpp>

class ExporterCSV;

// Binds exporter (dropping an earlier binding); null only unbinds, after which csv_export raises
// the unavailable error and switch_metric_set does nothing. Unbind before the exporter goes.
void LuaBindExporter(lua_State* L, ExporterCSV* exporter);

// Lua C function without arguments: starts the global "on_exporterstate", when defined, with the
// word of the bound exporter's state. Run it through LuaPCall or LuaDispatch.
int luaT_dispatchexporterstate(lua_State* L);
