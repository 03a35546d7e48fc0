#include "config/LuaConfBinding.h"

#include "config/Config.h"
#include "config/LuaConfValue.h"
#include "config/LuaPendingException.h"
#include "config/Utf8.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string_view>
#include <type_traits>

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

// Tree work (listeners run inside it) goes through LuaCallHost: a C++ exception becomes the
// state's pending exception, which the host's LuaPCall rethrows once Lua has returned. Lua
// errors longjmp, so no object with a destructor is alive here when one is raised.

void PushProxy(lua_State* L, Var* var)
{
    auto* proxy = new (lua_newuserdata(L, sizeof(ConfProxy))) ConfProxy();
    luaL_setmetatable(L, var->GetType() == VarArray ? kArrayMeta : kTableMeta);
    LuaCallHost(L, [&] {
        var->Subscribe(proxy);
        proxy->var = var;
    });
}

void luaT_pushconfvar(lua_State* L, IVar* var)
{
    switch (var->GetType()) {
    case VarNumber:
        lua_pushnumber(L, var->AsNumber()->Get());
        return;
    case VarBool:
        lua_pushboolean(L, var->AsBool()->Get());
        return;
    case VarString: {
        const char* text = "";
        LuaCallHost(L, [&] { text = var->AsString()->GetUtf8(); });
        lua_pushstring(L, text);
        return;
    }
    default:
        PushProxy(L, ToVar(var));
        return;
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
    switch (var->GetType()) {
    case VarNumber: {
        const double value = luaL_checknumber(L, index);
        LuaCallHost(L, [&] { var->AsNumber()->Set(value); });
        return;
    }
    case VarBool: {
        const bool value = lua_toboolean(L, index);
        LuaCallHost(L, [&] { var->AsBool()->Set(value); });
        return;
    }
    case VarString: {
        size_t length = 0;
        const char* text = luaL_checklstring(L, index, &length);
        LuaCallHost(
            L, [&] { var->AsString()->Set(Utf8::ToWide(std::string_view(text, length)).c_str()); });
        return;
    }
    default:
        return;
    }
}

void ReportDropped(const char* name)
{
    std::printf("variable '%s' was dropped\n", name);
}

// A rebuild copies at most this many values. Cycles end at the depth bound, but a table shared
// by several entries is copied once per entry, and a few levels of sharing multiply into
// billions of copies.
constexpr size_t kMaxAssignedValues = 100'000;

// Rebuilds var from the Lua value on the top of the stack; false when the value is nested too
// deeply or holds too many values. Only raw reads and lua_next touch Lua here, so nothing
// raises while C++ frames are live; C++ failures propagate to the caller's LuaCallHost.
bool LuaAssignConfVar(lua_State* L, IVar* var, int depth, size_t& budget)
{
    if (depth > kMaxConfDepth || budget == 0 || !lua_checkstack(L, 3)) return false;
    --budget;
    switch (var->GetType()) {
    case VarNumber:
        var->AsNumber()->Set(lua_tonumberx(L, -1, nullptr));
        return true;
    case VarBool:
        var->AsBool()->Set(lua_toboolean(L, -1));
        return true;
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
                type == VarAny || LuaAssignConfVar(L, array->Get(i, type), depth + 1, budget);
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
                } else if (!LuaAssignConfVar(L, child, depth + 1, budget)) {
                    lua_pop(L, 2);
                    return false;
                }
            }
            lua_pop(L, 1);
        }
        return true;
    }
    default:
        return true;
    }
}

int luaT_conftableindex(lua_State* L)
{
    lua_settop(L, 2);
    Var* var = CheckProxy(L, 1, kTableMeta);
    const char* name = luaL_checkstring(L, 2);
    IVar* child = nullptr;
    LuaCallHost(L, [&] { child = var->AsTable()->Get(name, VarAny); });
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
    LuaCallHost(L, [&] { child = var->AsTable()->Get(name, VarAny); });
    if (!child) return luaL_error(L, "variable '%s' not found", name);
    switch (child->GetType()) {
    case VarArray: {
        luaL_checktype(L, 3, LUA_TTABLE);
        lua_pushvalue(L, 3);
        bool assigned = false;
        size_t budget = kMaxAssignedValues;
        LuaCallHost(L, [&] { assigned = LuaAssignConfVar(L, child, 0, budget); });
        if (!assigned) {
            return luaL_error(L, budget == 0 ? "configuration value holds too many values"
                                             : "configuration value nested too deeply");
        }
        return 0;
    }
    case VarTable:
        luaL_checktype(L, 3, LUA_TTABLE);
        return luaL_error(L, "attempt to modify conf_table");
    default:
        SetScalar(L, child, 3);
        return 0;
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
    LuaCallHost(L, [&] { element = array->Get(static_cast<uint32_t>(index), VarAny); });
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
    case VarArray:
        return luaL_error(L, "attempt to modify conf_array");
    case VarTable:
        return luaL_error(L, "attempt to modify conf_table");
    default:
        SetScalar(L, element, 3);
        return 0;
    }
}

// Finds the child after key (the first one when key is null), walking in name order.
class MyVisitor final : public ITableVisitor {
public:
    explicit MyVisitor(const char* key) : key_(key) {}

    bool Visit(IVar* var, const char* name) override
    {
        if (key_ && !found) {
            found = std::strcmp(name, key_) == 0;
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
    const char* key_;
};

// It is alive when the Lua errors below are raised.
static_assert(std::is_trivially_destructible_v<MyVisitor>);

int luaT_conftablenext(lua_State* L)
{
    lua_settop(L, 2);
    Var* var = CheckProxy(L, 1, kTableMeta);
    const char* key = lua_isnil(L, 2) ? nullptr : luaL_checkstring(L, 2);
    MyVisitor visitor(key);
    LuaCallHost(L, [&] { var->AsTable()->ForEach(&visitor); });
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
