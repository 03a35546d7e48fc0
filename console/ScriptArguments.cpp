/*
 * Fills a new Lua table with the -arg key/value pairs and the parsed ConsoleOptions flags, then
 * publishes it as the global "argv". Each helper pushes one value and stores it into the table
 * just below it, so the table must stay on top of the Lua stack until lua_setglobal pops it.
 */
#include "console/ScriptArguments.h"

#include "config/Utf8.h"

#include <lua.hpp>
#include <string>

namespace {

void SetStringField(lua_State* L, const std::string& key, const std::string& value)
{
    lua_pushlstring(L, value.data(), value.size());
    // The value sits at -1 and the table at -2; lua_setfield pops the value and leaves the table
    // on top for the next field.
    lua_setfield(L, -2, key.c_str());
}

// "k=v;k2=v2": ";" ends a pair, the first "=" switches to the value and every "=" is dropped.
// The pending pair is stored at the end even when empty.
void SetScriptArgumentPairs(lua_State* L, const char* text)
{
    std::string key, value;
    bool inValue = false;
    for (const char* c = text; *c; ++c) {
        if (*c == ';') {
            SetStringField(L, key, value);
            key.clear();
            value.clear();
            inValue = false;
        } else if (*c == '=') {
            inValue = true;
        } else {
            (inValue ? value : key).push_back(*c);
        }
    }
    // Stores the last pair, so "a=1;b==2;c" yields a="1", b="2" and c="", and empty text yields
    // key "" with value "".
    SetStringField(L, key, value);
}

void SetBooleanField(lua_State* L, const char* key)
{
    lua_pushboolean(L, 1);
    lua_setfield(L, -2, key);
}

}  // namespace

void SetArgvGlobal(lua_State* L, const ConsoleOptions& o)
{
    lua_newtable(L);
    // Pairs are set first, so a later field such as "verbose" or "csv" replaces a pair of the same
    // name.
    if (o.scriptArguments) SetScriptArgumentPairs(L, o.scriptArguments);
    if (o.print) SetBooleanField(L, "verbose");
    if (o.listMetrics) SetBooleanField(L, "metriclist");
    if (o.forceSampling) SetBooleanField(L, "forcesampling");
    if (o.captureFrame) {
        lua_pushinteger(L, static_cast<lua_Integer>(o.frameNumber));
        lua_setfield(L, -2, "frame");
        SetBooleanField(L, "capture_frame");
    }
    if (o.scriptFile) SetStringField(L, "script", o.scriptFile);
    SetStringField(L, "csv", o.csvFile);
    if (o.triggers) SetBooleanField(L, "triggers");
    if (!o.metrics.empty()) {
        lua_createtable(L, static_cast<int>(o.metrics.size()), 0);
        lua_Integer i = 1;
        for (const std::wstring& metric : o.metrics) {
            const std::string utf8 = Utf8::FromWide(metric);
            lua_pushlstring(L, utf8.data(), utf8.size());
            // Lua arrays are 1-based, so the first metric goes to index 1.
            lua_rawseti(L, -2, i++);
        }
        lua_setfield(L, -2, "metrics");
    }
    lua_setglobal(L, "argv");
}
