#include "config/LuaConfBinding.h"

#include "config/Config.h"
#include "config/LuaConfValue.h"
#include "config/Utf8.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string_view>

using namespace Config;

namespace {

const char kTableMeta[] = "conf_table";
const char kArrayMeta[] = "conf_array";

// The userdata behind a proxy. It listens to its variable to learn of its destruction:
// array elements are destroyed by rebuilds and by the program while scripts hold proxies.
class ConfProxy final : public IConfVarListener {
public:
    void OnValueChanged(IVar*) override {}
    void OnAttributesChanged(IVar*) override {}
    void OnVarDestroyed(IVar*) override { var = nullptr; }

    Var* var = nullptr;  // null once the variable is gone
};

// A C++ failure while Lua called us. Lua errors longjmp, so no C++ exception may leave a
// metamethod and no object with a destructor may be alive when one is raised: tree work runs
// through RunHost and its failure is raised afterwards from this plain buffer.
struct HostError {
    bool failed = false;
    char text[256] = "";
};

template <class Work> void RunHost(HostError& error, Work&& work) noexcept
{
    try {
        work();
    } catch (const std::exception& e) {
        error.failed = true;
        std::snprintf(error.text, sizeof error.text, "%s", e.what());
    } catch (...) {
        error.failed = true;
        std::snprintf(error.text, sizeof error.text, "unknown C++ exception");
    }
}

void RaiseIfFailed(lua_State* L, const HostError& error)
{
    if (error.failed) luaL_error(L, "%s", error.text);
}

void PushProxy(lua_State* L, Var* var)
{
    auto* proxy = new (lua_newuserdata(L, sizeof(ConfProxy))) ConfProxy();
    luaL_setmetatable(L, var->GetType() == VarArray ? kArrayMeta : kTableMeta);
    HostError error;
    RunHost(error, [&] {
        var->Subscribe(proxy);
        proxy->var = var;
    });
    RaiseIfFailed(L, error);
}

void luaT_pushconfvar(lua_State* L, IVar* var)
{
    switch (var->GetType()) {
    case VarNumber: lua_pushnumber(L, var->AsNumber()->Get()); return;
    case VarBool: lua_pushboolean(L, var->AsBool()->Get()); return;
    case VarString: {
        const char* text = "";
        HostError error;
        RunHost(error, [&] { text = var->AsString()->GetUtf8(); });
        RaiseIfFailed(L, error);
        lua_pushstring(L, text);
        return;
    }
    default: PushProxy(L, ToVar(var)); return;
    }
}

Var* CheckProxy(lua_State* L, int index, const char* meta)
{
    auto* proxy = static_cast<ConfProxy*>(luaL_checkudata(L, index, meta));
    if (!proxy->var) luaL_error(L, "attempt to use a destroyed %s", meta);
    return proxy->var;
}

// Sets a number, boolean or string variable from the Lua value at index.
void SetScalar(lua_State* L, IVar* var, int index)
{
    HostError error;
    switch (var->GetType()) {
    case VarNumber: {
        const double value = luaL_checknumber(L, index);
        RunHost(error, [&] { var->AsNumber()->Set(value); });
        break;
    }
    case VarBool: {
        const bool value = lua_toboolean(L, index);
        RunHost(error, [&] { var->AsBool()->Set(value); });
        break;
    }
    case VarString: {
        size_t length = 0;
        const char* text = luaL_checklstring(L, index, &length);
        RunHost(error, [&] {
            var->AsString()->Set(Utf8::ToWide(std::string_view(text, length)).c_str());
        });
        break;
    }
    default: break;
    }
    RaiseIfFailed(L, error);
}

void ReportDropped(const char* name) { std::printf("variable '%s' was dropped\n", name); }

// Rebuilds var from the Lua value on the top of the stack. Only raw reads and lua_next touch
// Lua here, so nothing raises while C++ frames are live; failures come back in error.
bool LuaAssignConfVar(lua_State* L, IVar* var, int depth, HostError& error)
{
    if (depth > kMaxConfDepth || !lua_checkstack(L, 3)) {
        error.failed = true;
        std::snprintf(error.text, sizeof error.text, "configuration value nested too deeply");
        return false;
    }
    switch (var->GetType()) {
    case VarNumber: var->AsNumber()->Set(lua_tonumberx(L, -1, nullptr)); return true;
    case VarBool: var->AsBool()->Set(lua_toboolean(L, -1)); return true;
    case VarString: {
        size_t length = 0;
        const char* text = lua_tolstring(L, -1, &length);
        var->AsString()->Set(Utf8::ToWide(std::string_view(text ? text : "", length)).c_str());
        return true;
    }
    case VarArray: {
        IVarArray* array = var->AsArray();
        const auto count = static_cast<uint32_t>(lua_rawlen(L, -1));
        array->Resize(count, VarNumber);
        for (uint32_t i = 0; i < count; ++i) {
            lua_rawgeti(L, -1, static_cast<lua_Integer>(i) + 1);
            const int32_t type = LuaValueType(L, -1);
            const bool ok =
                type == VarAny || LuaAssignConfVar(L, array->Get(i, type), depth + 1, error);
            lua_pop(L, 1);
            if (!ok) return false;
        }
        return true;
    }
    case VarTable: {
        IVarTable* table = var->AsTable();
        lua_pushnil(L);
        while (lua_next(L, -2)) {
            if (lua_type(L, -2) == LUA_TSTRING) {
                const char* name = lua_tostring(L, -2);
                const int32_t type = LuaValueType(L, -1);
                IVar* child = type == VarAny ? nullptr : table->Get(name, VarAny);
                if (type != VarAny && !child) child = table->Get(name, type);
                if (!child || child->GetType() != type) {
                    ReportDropped(name);
                } else if (!LuaAssignConfVar(L, child, depth + 1, error)) {
                    lua_pop(L, 2);
                    return false;
                }
            }
            lua_pop(L, 1);
        }
        return true;
    }
    default: return true;
    }
}

int luaT_conftableindex(lua_State* L)
{
    lua_settop(L, 2);
    Var* var = CheckProxy(L, 1, kTableMeta);
    const char* name = luaL_checkstring(L, 2);
    IVar* child = nullptr;
    HostError error;
    RunHost(error, [&] { child = var->AsTable()->Get(name, VarAny); });
    RaiseIfFailed(L, error);
    if (!child) return luaL_error(L, "variable '%s' not found", name);
    luaT_pushconfvar(L, child);
    return 1;
}

int luaT_conftablenewindex(lua_State* L)
{
    lua_settop(L, 3);
    Var* var = CheckProxy(L, 1, kTableMeta);
    const char* name = luaL_checkstring(L, 2);
    IVar* child = nullptr;
    HostError error;
    RunHost(error, [&] { child = var->AsTable()->Get(name, VarAny); });
    RaiseIfFailed(L, error);
    if (!child) return luaL_error(L, "variable '%s' not found", name);
    switch (child->GetType()) {
    case VarArray:
        luaL_checktype(L, 3, LUA_TTABLE);
        lua_pushvalue(L, 3);
        RunHost(error, [&] { LuaAssignConfVar(L, child, 0, error); });
        RaiseIfFailed(L, error);
        return 0;
    case VarTable:
        luaL_checktype(L, 3, LUA_TTABLE);
        return luaL_error(L, "attempt to modify conf_table");
    default: SetScalar(L, child, 3); return 0;
    }
}

// The element an index names; negative indexes and those beyond the count are refused whole
// (the index is not cut to 32 bits first).
IVar* CheckElement(lua_State* L, IVarArray* array)
{
    const lua_Integer index = luaL_checkinteger(L, 2);
    if (index < 0 || index >= static_cast<lua_Integer>(array->Count()))
        luaL_error(L, "array index is out of range");
    IVar* element = nullptr;
    HostError error;
    RunHost(error, [&] { element = array->Get(static_cast<uint32_t>(index), VarAny); });
    RaiseIfFailed(L, error);
    return element;
}

int luaT_confarrayindex(lua_State* L)
{
    lua_settop(L, 2);
    Var* var = CheckProxy(L, 1, kArrayMeta);
    luaT_pushconfvar(L, CheckElement(L, var->AsArray()));
    return 1;
}

int luaT_confarraynewindex(lua_State* L)
{
    lua_settop(L, 3);
    Var* var = CheckProxy(L, 1, kArrayMeta);
    IVar* element = CheckElement(L, var->AsArray());
    switch (element->GetType()) {
    case VarArray: return luaL_error(L, "attempt to modify conf_array");
    case VarTable: return luaL_error(L, "attempt to modify conf_table");
    default: SetScalar(L, element, 3); return 0;
    }
}

// Finds the child after key (the first one when key is null), walking in name order.
class MyVisitor final : public ITableVisitor {
public:
    explicit MyVisitor(const char* key) : m_key(key) {}

    bool Visit(IVar* var, const char* name) override
    {
        if (m_key && !found) {
            found = std::strcmp(name, m_key) == 0;
            return true;
        }
        nextName = name;
        nextVar = var;
        return false;
    }

    bool found = false;
    const char* nextName = nullptr;
    IVar* nextVar = nullptr;

private:
    const char* m_key;
};

int luaT_conftablenext(lua_State* L)
{
    lua_settop(L, 2);
    Var* var = CheckProxy(L, 1, kTableMeta);
    const char* key = lua_isnil(L, 2) ? nullptr : luaL_checkstring(L, 2);
    MyVisitor visitor(key);
    HostError error;
    RunHost(error, [&] { var->AsTable()->ForEach(&visitor); });
    RaiseIfFailed(L, error);
    if (key && !visitor.found) return luaL_error(L, "invalid key to 'next'");
    if (!visitor.nextVar) {
        lua_pushnil(L);
        return 1;
    }
    lua_pushstring(L, visitor.nextName);
    luaT_pushconfvar(L, visitor.nextVar);
    return 2;
}

int luaT_conftablepairs(lua_State* L)
{
    lua_settop(L, 1);
    CheckProxy(L, 1, kTableMeta);
    lua_pushcfunction(L, luaT_conftablenext);
    lua_pushvalue(L, 1);
    return 2;
}

int luaT_conftabletostring(lua_State* L)
{
    lua_pushfstring(L, "conf_table: %p", luaL_checkudata(L, 1, kTableMeta));
    return 1;
}

int luaT_confarraytostring(lua_State* L)
{
    lua_pushfstring(L, "conf_array: %p", luaL_checkudata(L, 1, kArrayMeta));
    return 1;
}

int CollectProxy(lua_State* L)
{
    auto* proxy = static_cast<ConfProxy*>(lua_touserdata(L, 1));
    if (proxy->var) proxy->var->Unsubscribe(proxy);
    proxy->~ConfProxy();
    return 0;
}

void RegisterMetatable(lua_State* L, const char* meta, const luaL_Reg* functions)
{
    luaL_newmetatable(L, meta);
    luaL_setfuncs(L, functions, 0);
    lua_pop(L, 1);
}

}  // namespace

void luaT_registerconf(lua_State* L, const char* name, IVarTable* root)
{
    static const luaL_Reg tableFunctions[] = {{"__newindex", luaT_conftablenewindex},
                                              {"__index", luaT_conftableindex},
                                              {"__tostring", luaT_conftabletostring},
                                              {"__pairs", luaT_conftablepairs},
                                              {"__gc", CollectProxy},
                                              {nullptr, nullptr}};
    static const luaL_Reg arrayFunctions[] = {{"__newindex", luaT_confarraynewindex},
                                              {"__index", luaT_confarrayindex},
                                              {"__tostring", luaT_confarraytostring},
                                              {"__gc", CollectProxy},
                                              {nullptr, nullptr}};
    RegisterMetatable(L, kTableMeta, tableFunctions);
    RegisterMetatable(L, kArrayMeta, arrayFunctions);
    PushProxy(L, root->GetVar());
    lua_setglobal(L, name);
}
