/*
 * Connects an ExporterCSV to a Lua state. An ExporterListener subscribed to the exporter turns
 * each state notice into a protected dispatch, which starts the global "on_exporterstate" as a
 * coroutine with a state word. Two globals let scripts start or stop exporting and switch the
 * server's metric set. The exporter and server are looked up through the registry fields
 * "EXPORTER" and "SERVER" on every call, so clearing either makes csv_export raise and
 * switch_metric_set do nothing. LuaBindExporter drops an earlier listener before subscribing a new
 * one, and rethrows an exception of the first notice only after the listener is stored in the
 * registry.
 */
#include "server/LuaExporterInterface.h"

#include "config/LuaPendingException.h"
#include "server/ExporterCSV.h"
#include "server/IExporterCSVListener.h"
#include "server/LuaAsync.h"
#include "server/LuaDispatch.h"
#include "server/LuaRegistry.h"
#include "server/OutputNames.h"
#include "server/ServerAPI.h"

#include <cstdio>
#include <exception>
#include <memory>

namespace {

// The word is picked by the state's numeric value, so the list's order is what ties words to
// states; a value past the end of the list yields "unavailable".
const char* StateWord(ExporterState state)
{
    static const char* const kWords[] = {"unavailable", "pending", "available", "starting",
                                         "active"};
    const auto index = static_cast<size_t>(state);
    return index < sizeof kWords / sizeof kWords[0] ? kWords[index] : kWords[0];
}

// Turns every exporter notice into a LuaDispatch of luaT_dispatchexporterstate. It owns its
// subscription_, so destroying the listener also removes it from the exporter.
class ExporterListener final : public IExporterCSVListener {
public:
    explicit ExporterListener(lua_State* L) : state_(L) {}
    virtual ~ExporterListener() = default;

    void OnExporterStateChanged() override
    {
        // Outside Subscribe, an exception goes straight back to whoever sent the notice.
        if (!binding_) {
            Deliver();
            return;
        }
        // The first notice comes from inside ExporterCSV::AddListener: an exception there
        // would leave the exporter holding this listener without a subscription to remove it.
        try {
            Deliver();
        } catch (...) {
            // Kept for RethrowDeferred; a second failing notice within the same AddListener call
            // would replace it.
            deferred_ = std::current_exception();
        }
    }

    // Registers with the exporter; an exception of the first notice is rethrown afterwards.
    void Subscribe(ExporterCSV& exporter)
    {
        binding_ = true;
        subscription_ = exporter.AddListener(this);
        binding_ = false;
    }
    void RethrowDeferred()
    {
        if (!deferred_) return;
        // Moved out and cleared before the throw, so a second call finds nothing and returns.
        std::exception_ptr e = std::move(deferred_);
        deferred_ = nullptr;
        std::rethrow_exception(e);
    }

private:
    void Deliver()
    {
        lua_pushcfunction(state_, luaT_dispatchexporterstate);
        // A script error is reported and popped inside LuaDispatch; only a pending C++ exception
        // or one from ExitOnError leaves here.
        LuaDispatch(state_, 0);
    }

    lua_State* state_;
    std::unique_ptr<Subscription> subscription_;
    bool binding_ = false;
    std::exception_ptr deferred_;
};

// csv_export([path [, options]]) toggles exporting: while the exporter is starting or active it
// stops it, otherwise it starts it. The options append, configured and sampled count by
// truthiness. For example, in the pending state csv_export(nil, {configured = true}) would fail at
// argument 1, csv_export("a.csv", {configured = true}) starts, and csv_export("a.csv") raises the
// unavailable error.
int luaT_csvexport(lua_State* L)
{
    const int n = lua_gettop(L);
    // Once present, argument 1 must be a string or a number; a nil there raises an argument error.
    const char* path = n >= 1 ? luaL_checkstring(L, 1) : nullptr;
    bool append = false;
    bool configured = false;
    bool sampled = false;
    if (n >= 2) {
        luaL_checktype(L, 2, LUA_TTABLE);
        lua_getfield(L, 2, "append");
        append = lua_toboolean(L, -1);
        lua_getfield(L, 2, "configured");
        configured = lua_toboolean(L, -1);
        lua_getfield(L, 2, "sampled");
        sampled = lua_toboolean(L, -1);
        // Drops the three field values fetched above, leaving the stack as the caller passed it.
        lua_pop(L, 3);
    }
    auto* exporter = LuaRegistryPointer<ExporterCSV>(L, "EXPORTER");
    auto* server = LuaRegistryPointer<ServerAPI>(L, "SERVER");
    // Without either registry pointer the state counts as unavailable, so the error below is
    // raised.
    const ExporterState state = exporter && server ? exporter->GetState() : EXPORTER_UNAVAILABLE;
    if (state == EXPORTER_UNAVAILABLE || (state == EXPORTER_PENDING && !configured))
        return luaL_error(L, "CSV exporting is unavailable at this time");
    if (state == EXPORTER_STARTING || state == EXPORTER_ACTIVE) {
        LuaCallHost(L, [&] { exporter->StopIfRunning(); });
        return 0;
    }
    bool failed = false;
    // luaL_error does not return normally, so the message is held in a plain buffer rather than an
    // object that needs destruction; longer messages are cut to 1023 bytes.
    char description[1024];
    LuaCallHost(L, [&] {
        try {
            // A name made from what the server reports must not replace a file of the user's.
            if (path)
                exporter->Start(path, append, configured, sampled);
            else
                exporter->StartNewFile(MakeDefaultExportPath(*server), configured, sampled);
        } catch (const std::exception& e) {
            if (LuaHasPendingException(L)) throw;  // a callback's exception ends the run
            std::snprintf(description, sizeof description, "%s", e.what());
            failed = true;
        }
    });
    // Raised only after LuaCallHost has returned, outside the host call.
    if (failed) return luaL_error(L, "Could not start exporter - %s", description);
    return 0;
}

int luaT_switchmetricset(lua_State* L)
{
    auto* exporter = LuaRegistryPointer<ExporterCSV>(L, "EXPORTER");
    auto* server = LuaRegistryPointer<ServerAPI>(L, "SERVER");
    if (exporter && server) LuaCallHost(L, [&] { server->SwitchToNextMetricSet(); });
    return 0;
}

}  // namespace

int luaT_dispatchexporterstate(lua_State* L)
{
    auto* exporter = LuaRegistryPointer<ExporterCSV>(L, "EXPORTER");
    if (!exporter) return 0;
    const ExporterState state = exporter->GetState();
    // An unset global pushes nil, and LuaStartCoroutine then does nothing with it and its
    // argument.
    lua_getglobal(L, "on_exporterstate");
    lua_pushstring(L, StateWord(state));
    LuaStartCoroutine(L, 1);
    return 0;
}

void LuaBindExporter(lua_State* L, ExporterCSV* exporter)
{
    auto* bound = LuaRegistryPointer<ExporterCSV>(L, "EXPORTER");
    auto* listener = LuaRegistryPointer<ExporterListener>(L, "EXPORTER_LISTENER");
    // A binding counts only when both fields are set; the listener is destroyed before the
    // "EXPORTER" field is cleared.
    if (bound && listener) {
        // Its subscription removes it from the exporter.
        LuaTakeRegistryObject<ExporterListener>(L, "EXPORTER_LISTENER").reset();
        LuaSetRegistryPointer(L, "EXPORTER", nullptr);
    }
    // After a plain unbind the globals stay registered and find no exporter.
    if (!exporter) return;
    LuaSetRegistryPointer(L, "EXPORTER", exporter);
    auto newListener = std::make_unique<ExporterListener>(L);
    // "EXPORTER" is set first because the first notice, delivered inside AddListener, looks the
    // exporter up in the registry.
    newListener->Subscribe(*exporter);
    ExporterListener* registered = newListener.get();
    // Stored before any rethrow, so that a later unbind (such as LuaHost's cleanup after a failed
    // Bind) finds the listener and destroys it.
    LuaPutRegistryObject(L, "EXPORTER_LISTENER", std::move(newListener));
    // On a first binding, an on_exporterstate started by the first notice does not yet see these
    // globals before its first wait.
    lua_register(L, "csv_export", luaT_csvexport);
    lua_register(L, "switch_metric_set", luaT_switchmetricset);
    // Comes last, so the binding is complete when the deferred exception leaves.
    registered->RethrowDeferred();
}
