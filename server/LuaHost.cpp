/*
 * Builds and tears down a LuaHost's Lua state. The constructor opens a state and binds everything
 * in Bind's order. Any exception during binding runs Unbind before it leaves, so a failed host
 * leaves no listener on a server or exporter. The destructor runs Unbind, and only after that does
 * the unique_ptr close the state.
 */
#include "server/LuaHost.h"

#include "config/MessageCatalogue.h"
#include "config/OrvException.h"
#include "server/LuaAsync.h"
#include "server/LuaExporterInterface.h"
#include "server/LuaRegistry.h"
#include "server/LuaServerBinding.h"
#include "server/LuaServerInterface.h"

#include <utility>

LuaHost::LuaHost(Objects objects)
    : objects_(std::move(objects)),
      state_(luaL_newstate(), &lua_close)
{
    // luaL_newstate returns null when it cannot allocate.
    if (!state_) throw CATALOGUE_FAILURE(out_of_memory);
    try {
        Bind();
    } catch (...) {
        Unbind();
        throw;
    }
}

LuaHost::~LuaHost()
{
    Unbind();
}

void LuaHost::Bind()
{
    lua_State* L = get();
    luaL_openlibs(L);
    LuaRegisterServerFunctions(L);  // after the libraries: its "print" replaces theirs
    // With the last argument 1, the module table is also set as the global "async"; the copy left
    // on the stack is popped.
    luaL_requiref(L, "async", luaopen_async, 1);
    lua_pop(L, 1);
    if (objects_.server) LuaBindServer(L, objects_.server);
    objects_.ownerBinding.Attach(L);
    if (objects_.exporter) LuaBindExporter(L, objects_.exporter);
    // These fields are set last, so during the earlier bindings "CONSOLE" and "APP" are still
    // unset: a reported error then goes to stderr and ExitOnError is not called.
    SetRegistryEntry("CONNECTION", objects_.connection);
    SetRegistryEntry("STATUS", objects_.status);
    SetRegistryEntry("CONSOLE", objects_.console);
    SetRegistryEntry("APP", objects_.app);
}

// Each unbinding is harmless where nothing was bound.
void LuaHost::Unbind()
{
    lua_State* L = get();
    LuaBindServer(L, nullptr);
    objects_.ownerBinding.Detach(L);
    LuaBindExporter(L, nullptr);
}

void LuaHost::SetRegistryEntry(const char* field, void* pointer)
{
    LuaSetRegistryPointer(get(), field, pointer);
}
