#pragma once
// A program's Lua state with everything bound into it, in one fixed order: the standard
// libraries, the script globals, the "async" module, the server, the owner's own binding (the
// "android" table), the exporter, and the registry entries of the host objects. Destruction
// unbinds the server, the owner's binding and the exporter, in that order, before the state
// is closed, so that no listener outlives the state it calls into.
//
// Host code enters the state only through LuaPCall, LuaDispatch or LuaAsyncStep.
#include <functional>
#include <lua.hpp>
#include <memory>

class ExporterCSV;
class IAppBase;
class IMessageLogger;
class ISchemeHandler;
class ServerAPI;

// A binding of the form "attach target, or detach with null" (RegisterAndroidLuaApi), for a
// binding that lives in a folder above this one.
class LuaBinding {
public:
    LuaBinding() = default;
    template <class T>
    LuaBinding(void (*bind)(lua_State*, T*), T* target)
        : bind_([bind, target](lua_State* L, bool attach) { bind(L, attach ? target : nullptr); })
    {
    }

    void Attach(lua_State* L) const
    {
        if (bind_) bind_(L, true);
    }
    void Detach(lua_State* L) const
    {
        if (bind_) bind_(L, false);
    }

private:
    std::function<void(lua_State*, bool)> bind_;
};

class LuaHost {
public:
    // What the state is bound to. Nothing is owned and everything must outlive the host; a
    // null object is left out.
    struct Objects {
        ServerAPI* server = nullptr;
        ExporterCSV* exporter = nullptr;
        LuaBinding ownerBinding;               // bound after the server, before the exporter
        ISchemeHandler* connection = nullptr;  // registry "CONNECTION"
        IMessageLogger* status = nullptr;      // registry "STATUS"
        IMessageLogger* console = nullptr;     // registry "CONSOLE"
        IAppBase* app = nullptr;               // registry "APP"
    };

    // Throws the catalogue failure out_of_memory when no state can be made; a binding that
    // throws (a script error reported to an application object that ends the run) leaves
    // nothing bound.
    explicit LuaHost(Objects objects);
    ~LuaHost();
    LuaHost(const LuaHost&) = delete;
    LuaHost& operator=(const LuaHost&) = delete;

    lua_State* get() const { return state_.get(); }

    // A further host object as light userdata in a registry field (the desktop program's
    // "CONSOLELOG" and "HISTORY"); null clears the field.
    void SetRegistryEntry(const char* field, void* pointer);

private:
    void Bind();
    void Unbind();

    Objects objects_;
    std::unique_ptr<lua_State, decltype(&lua_close)> state_;
};
