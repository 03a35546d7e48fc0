/*
 * Exposes a ServerAPI to a Lua state. A ServerListener turns server events into protected
 * dispatches that start the matching global callbacks as coroutines. MetricSubscription objects
 * forward metric samples to "on_metric", and the actions table lets scripts run an action or wait
 * for its flags. The listener, its subscription and the ScriptSubscriptions record are owned
 * through registry fields, where LuaBindServer finds them again to destroy them before it binds
 * anew. Waits are condition variables kept as keys of the registry tables "appwaiters" and
 * "actionwaiters"; an event collects the waiters that are due and notifies them only after the
 * table walk.
 */
#include "server/LuaServerBinding.h"

#include "ServerAPI/IMetricListener.h"
#include "ServerAPI/IServerListener.h"
#include "config/LuaPendingException.h"
#include "server/LuaAsync.h"
#include "server/LuaDispatch.h"
#include "server/LuaRegistry.h"
#include "server/ServerAPI.h"

#include <memory>

namespace {

struct ActionRow {
    uint32_t id;
    const char* name;
};

// Each id also indexes the listener's available and active arrays of kActionCount entries, so
// every id must be below kActionCount.
constexpr ActionRow kActions[kActionCount] = {
    {ACTION_PAUSE, "pause"},
    {ACTION_NEXT_FRAME, "next_frame"},
    {ACTION_CAPTURE_FRAME, "capture_frame"},
    {ACTION_CAPTURE_TRACE, "capture_trace"},
    {ACTION_SWITCH_PROFILED_CTX, "switch_profiled_ctx"},
    {ACTION_CREATE_PREVIEW, "create_preview"},
};

ServerAPI* BoundServer(lua_State* L)
{
    return LuaRegistryPointer<ServerAPI>(L, "SERVER");
}

// ---- server events ---------------------------------------------------------------------------

class ServerListener final : public IServerListener {
public:
    // Snapshots the selected application and every action's flags, so later events start callbacks
    // only for changes against these values.
    ServerListener(lua_State* L, ServerAPI* server)
        : state(L),
          server(server),
          selectedApplication(server->GetCurrentApplicationId())
    {
        for (const ActionRow& row : kActions) {
            available[row.id] = server->IsActionAvailable(row.id);
            active[row.id] = server->IsActionActive(row.id);
        }
    }

    void OnConnectionChanged() override { Dispatch(DispatchConnection); }
    void OnMessage(const std::wstring& text, int /*level*/) override
    {
        // The text's address is valid only during this call; DispatchMessage copies it into a Lua
        // string before the coroutine can wait.
        lua_pushcfunction(state, DispatchMessage);
        lua_pushlightuserdata(state, this);
        lua_pushlightuserdata(state, const_cast<std::wstring*>(&text));
        LuaDispatch(state, 2);
    }
    void OnMetricListChanged() override { Dispatch(DispatchMetricList); }
    void OnStateOverridesChanged() override { Dispatch(DispatchOverrides); }
    void OnCurrentStateOverrideChanged() override { Dispatch(DispatchOverrides); }
    void OnApplicationsChanged() override { Dispatch(DispatchApplications); }
    void OnSelectedApplicationChanged() override { Dispatch(DispatchSelectedApplication); }
    void OnSystemInfoChanged() override { Dispatch(DispatchSystemInfo); }
    void OnActionsChanged() override { Dispatch(DispatchActions); }

    // Read by the static dispatch functions through Self. selectedApplication is the last id
    // reported; available and active are indexed by action id.
    lua_State* state;
    ServerAPI* server;
    uint32_t selectedApplication;
    bool available[kActionCount];
    bool active[kActionCount];

private:
    // The dispatch function runs protected with this listener as its only argument, so a script
    // error is reported and does not reach the server.
    void Dispatch(lua_CFunction dispatch)
    {
        lua_pushcfunction(state, dispatch);
        lua_pushlightuserdata(state, this);
        LuaDispatch(state, 1);
    }

    static ServerListener& Self(lua_State* L)
    {
        return *static_cast<ServerListener*>(lua_touserdata(L, 1));
    }

    static int DispatchConnection(lua_State* L)
    {
        // A null GetServer result selects "on_disconnect". An unset callback is a nil, which
        // LuaStartCoroutine ignores.
        lua_getglobal(L, Self(L).server->GetServer() ? "on_connect" : "on_disconnect");
        LuaStartCoroutine(L, 0);
        return 0;
    }

    static int DispatchMessage(lua_State* L)
    {
        const auto* text = static_cast<const std::wstring*>(lua_touserdata(L, 2));
        // Checked before the wide text is converted, so an unset callback costs no conversion.
        if (lua_getglobal(L, "on_message") == LUA_TNIL) return 0;
        LuaPushWide(L, *text);
        LuaStartCoroutine(L, 1);
        return 0;
    }

    static int DispatchMetricList(lua_State* L)
    {
        if (lua_getglobal(L, "on_metriclist") == LUA_TNIL) return 0;
        PushMetricList(L, Self(L).server);
        LuaStartCoroutine(L, 1);
        return 0;
    }

    static int DispatchOverrides(lua_State* L)
    {
        if (lua_getglobal(L, "on_overrides") == LUA_TNIL) return 0;
        PushOverrides(L, Self(L).server);
        // Two arguments: the table of names and the current override's name.
        LuaStartCoroutine(L, 2);
        return 0;
    }

    static int DispatchApplications(lua_State* L)
    {
        ServerAPI* server = Self(L).server;
        // Application waiters are woken before "on_apps" and even when it is not defined.
        NotifyApplicationWaiters(L, server);
        if (lua_getglobal(L, "on_apps") == LUA_TNIL) return 0;
        PushApplicationNames(L, server);
        LuaStartCoroutine(L, 1);
        return 0;
    }

    static int DispatchSelectedApplication(lua_State* L)
    {
        ServerListener& self = Self(L);
        const uint32_t id = self.server->GetCurrentApplicationId();
        // A repeated notice with the same id starts nothing. The stored id changes even when
        // "on_selectapp" is not defined.
        if (id == self.selectedApplication) return 0;
        self.selectedApplication = id;
        if (lua_getglobal(L, "on_selectapp") == LUA_TNIL) return 0;
        // When the id is not in the list, nothing is pushed and the callback is started with no
        // arguments.
        LuaStartCoroutine(L, PushApplicationById(L, self.server, id));
        return 0;
    }

    static int DispatchSystemInfo(lua_State* L)
    {
        if (lua_getglobal(L, "on_sysinfo") == LUA_TNIL) return 0;
        PushSystemInfo(L, Self(L).server);
        LuaStartCoroutine(L, 1);
        return 0;
    }

    static int DispatchActions(lua_State* L);

    static void PushMetricList(lua_State* L, ServerAPI* server)
    {
        const uint32_t count = server->GetMetricCount();
        // An array indexed from 1 of tables with uri, name, group, public and units.
        lua_createtable(L, static_cast<int>(count), 0);
        for (uint32_t i = 0; i < count; ++i) {
            MetricInfo metric;
            server->GetMetric(i, metric);
            lua_createtable(L, 0, 5);
            LuaPushWide(L, metric.uri);
            lua_setfield(L, -2, "uri");
            LuaPushWide(L, metric.name);
            lua_setfield(L, -2, "name");
            LuaPushWide(L, metric.group);
            lua_setfield(L, -2, "group");
            lua_pushboolean(L, metric.isPublic);
            lua_setfield(L, -2, "public");
            LuaPushWide(L, metric.units);
            lua_setfield(L, -2, "units");
            lua_rawseti(L, -2, static_cast<lua_Integer>(i) + 1);
        }
    }

    static void PushOverrides(lua_State* L, ServerAPI* server)
    {
        // currentName stays empty when no listed override has the current id. It is pushed after
        // the table, giving the second value DispatchOverrides passes.
        const int32_t current = server->GetCurrentStateOverride();
        const uint32_t count = server->GetStateOverrideCount();
        std::wstring currentName;
        lua_createtable(L, static_cast<int>(count), 0);
        for (uint32_t i = 0; i < count; ++i) {
            StateOverride entry;
            server->GetStateOverride(i, entry);
            LuaPushWide(L, entry.name);
            lua_rawseti(L, -2, static_cast<lua_Integer>(i) + 1);
            if (entry.id == current) currentName = entry.name;
        }
        LuaPushWide(L, currentName);
    }

    static void PushApplicationNames(lua_State* L, ServerAPI* server)
    {
        const uint32_t count = server->GetApplicationCount();
        lua_createtable(L, static_cast<int>(count), 0);
        for (uint32_t i = 0; i < count; ++i) {
            ApplicationInfo app;
            server->GetApplication(i, app);
            LuaPushWide(L, app.name);
            lua_rawseti(L, -2, static_cast<lua_Integer>(i) + 1);
        }
    }

    // Pushes the id and name of the listed application with that id and returns 2, or pushes
    // nothing and returns 0.
    static int PushApplicationById(lua_State* L, ServerAPI* server, uint32_t id)
    {
        for (uint32_t i = 0, n = server->GetApplicationCount(); i < n; ++i) {
            ApplicationInfo app;
            server->GetApplication(i, app);
            if (app.id != id) continue;
            lua_pushinteger(L, id);
            LuaPushWide(L, app.name);
            return 2;
        }
        return 0;
    }

    static void PushSystemInfo(lua_State* L, ServerAPI* server)
    {
        const uint32_t count = server->GetSystemInfoCount();
        // Keyed by entry name, so a later entry with the same name replaces an earlier one.
        lua_createtable(L, 0, static_cast<int>(count));
        for (uint32_t i = 0; i < count; ++i) {
            const SystemInfoEntry* entry = server->GetSystemInfo(i);
            LuaPushWide(L, entry->name);
            LuaPushWide(L, entry->value);
            lua_rawset(L, -3);
        }
    }

    // Waiters are collected during the walk and woken after it: a woken coroutine that waits
    // again adds a key, which lua_next does not allow mid-walk.
    static void NotifyApplicationWaiters(lua_State* L, ServerAPI* server)
    {
        // "appwaiters" maps each condition variable to the name of the application it waits for.
        lua_getfield(L, LUA_REGISTRYINDEX, "appwaiters");
        const int waiters = lua_gettop(L);
        lua_newtable(L);
        const int due = lua_gettop(L);
        lua_Integer dueCount = 0;
        PushApplicationNames(L, server);
        const int names = lua_gettop(L);
        const lua_Integer nameCount = static_cast<lua_Integer>(lua_rawlen(L, names));
        lua_pushnil(L);
        while (lua_next(L, waiters) != 0) {
            // Inside the walk the stack holds the condition at -3, its awaited name at -2 and a
            // listed name at -1. If the names are {"a", "b", "a"}, a waiter for "a" is queued
            // twice.
            for (lua_Integer i = 1; i <= nameCount; ++i) {  // once per matching application
                lua_rawgeti(L, names, i);
                if (lua_rawequal(L, -1, -2)) {
                    lua_pushvalue(L, -3);
                    lua_rawseti(L, due, ++dueCount);
                }
                lua_pop(L, 1);
            }
            lua_pop(L, 1);
        }
        NotifyAll(L, due, dueCount);
        // Pops the names, the due list and the waiters table.
        lua_pop(L, 3);
    }

    static void NotifyAll(lua_State* L, int list, lua_Integer count)
    {
        // Each notification runs the woken threads until their next wait before the next condition
        // is taken.
        for (lua_Integer i = 1; i <= count; ++i) {
            lua_rawgeti(L, list, i);
            LuaNotifyCondition(L, -1);
            lua_pop(L, 1);
        }
    }
};

// A wait request holds when each field present ("available", "active") equals the flag.
bool ActionRequestHolds(lua_State* L, int request, ServerAPI* server, uint32_t id)
{
    // Made absolute because the getfield calls below push values and shift relative indices.
    request = lua_absindex(L, request);
    // A request without either field always holds. Without a server both flags count as false:
    // {available = true} then fails.
    bool holds = true;
    if (lua_getfield(L, request, "available") != LUA_TNIL)
        holds = holds && lua_toboolean(L, -1) == (server && server->IsActionAvailable(id));
    lua_pop(L, 1);
    if (lua_getfield(L, request, "active") != LUA_TNIL)
        holds = holds && lua_toboolean(L, -1) == (server && server->IsActionActive(id));
    lua_pop(L, 1);
    return holds;
}

// Starts actions.<name>.<callback>(actions.<name>) when the callback is set. Unprotected: a
// failure ends the whole action dispatch.
void CallActionCallback(lua_State* L, const ActionRow& row, const char* callback)
{
    // Indexing a nil "actions" or a nil action entry raises a Lua error that ends the dispatch.
    lua_getglobal(L, "actions");
    lua_getfield(L, -1, row.name);
    lua_getfield(L, -1, callback);
    if (lua_isnil(L, -1)) {
        lua_pop(L, 3);
        return;
    }
    // The action's own table is passed as the callback's single argument.
    lua_pushvalue(L, -2);
    LuaStartCoroutine(L, 1);
    // The new thread took the place of the callback and its argument, so the actions table, the
    // entry and the thread are left.
    lua_pop(L, 3);
}

// "actionwaiters" maps each condition to its request table. Values that are not tables are
// skipped, and a request is due only when its "_id" matches and it holds.
void NotifyActionWaiters(lua_State* L, int waiters, ServerAPI* server, uint32_t id)
{
    lua_newtable(L);
    const int due = lua_gettop(L);
    lua_Integer dueCount = 0;
    lua_pushnil(L);
    while (lua_next(L, waiters) != 0) {
        if (lua_istable(L, -1)) {
            lua_getfield(L, -1, "_id");
            const bool belongs = lua_tointeger(L, -1) == static_cast<lua_Integer>(id);
            lua_pop(L, 1);
            if (belongs && ActionRequestHolds(L, -1, server, id)) {
                lua_pushvalue(L, -2);
                lua_rawseti(L, due, ++dueCount);
            }
        }
        lua_pop(L, 1);
    }
    for (lua_Integer i = 1; i <= dueCount; ++i) {
        lua_rawgeti(L, due, i);
        LuaNotifyCondition(L, -1);
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
}

// Each action's flag is stored before its callback runs. If a callback fails, changes already
// stored are not reported again, and later actions are compared at the next event.
int ServerListener::DispatchActions(lua_State* L)
{
    ServerListener& self = Self(L);
    ServerAPI* server = self.server;
    lua_getfield(L, LUA_REGISTRYINDEX, "actionwaiters");
    const int waiters = lua_gettop(L);
    for (const ActionRow& row : kActions) {
        bool changed = false;
        const bool active = server->IsActionActive(row.id);
        if (self.active[row.id] != active) {
            self.active[row.id] = active;
            changed = true;
            // The start or stop callback runs before the enable or disable one, and waiters are
            // notified only after both.
            CallActionCallback(L, row, active ? "on_start" : "on_stop");
        }
        const bool available = server->IsActionAvailable(row.id);
        if (self.available[row.id] != available) {
            self.available[row.id] = available;
            changed = true;
            CallActionCallback(L, row, available ? "on_enable" : "on_disable");
        }
        if (changed) NotifyActionWaiters(L, waiters, server, row.id);
    }
    return 0;
}

// ---- metric samples --------------------------------------------------------------------------

class MetricSubscription final : public IMetricListener {
public:
    MetricSubscription(lua_State* L, std::string uri) : state_(L), uri_(std::move(uri)) {}

    void OnMetricValue(const MetricSample& sample) override
    {
        // The callback may call "subscribe", which destroys this object: after the call only
        // the state is used.
        lua_State* L = state_;
        // Skips building the call entirely when no "on_metric" can exist.
        if (!MayHaveCallback()) return;
        lua_pushcfunction(L, DispatchMetricValue);
        // The sample and URI addresses are valid only during this call; DispatchMetricValue copies
        // them into Lua values before starting the coroutine, which may destroy this object.
        lua_pushlightuserdata(L, const_cast<MetricSample*>(&sample));
        lua_pushlightuserdata(L, &uri_);
        lua_pushnumber(L, sample.time);
        LuaDispatch(L, 3);
    }

    const std::string& Uri() const { return uri_; }
    std::unique_ptr<Subscription> handle;

private:
    // Scripts that subscribe only to export have no "on_metric": a protected call for every
    // sample would merely find that out. The answer is asked of Lua again only after Lua code
    // has run, the only way for the callback to appear or go.
    bool MayHaveCallback()
    {
        const uint64_t runs = LuaRunCount();
        // The lookup is repeated only when Lua code has run since the last check; the first call
        // always looks.
        if (!checked_ || runs != checkedAtRun_) {
            mayHaveCallback_ = LookUpCallback(state_);
            checkedAtRun_ = runs;
            checked_ = true;
        }
        return mayHaveCallback_;
    }

    // Only a plain globals table answers without a call; one with a metatable might make up the
    // function on lookup.
    static bool LookUpCallback(lua_State* L)
    {
        lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
        // With a metatable on the globals table the answer is assumed to be yes, and the dispatch
        // then asks through lua_getglobal.
        if (lua_getmetatable(L, -1)) {
            lua_pop(L, 2);
            return true;
        }
        lua_pushliteral(L, "on_metric");
        const bool found = lua_rawget(L, -2) != LUA_TNIL;
        lua_pop(L, 2);
        return found;
    }

    static int DispatchMetricValue(lua_State* L)
    {
        const auto* sample = static_cast<const MetricSample*>(lua_touserdata(L, 1));
        const auto* uri = static_cast<const std::string*>(lua_touserdata(L, 2));
        const lua_Number time = lua_tonumber(L, 3);
        if (lua_getglobal(L, "on_metric") == LUA_TNIL) return 0;
        lua_pushlstring(L, uri->data(), uri->size());
        lua_createtable(L, 0, 4);
        lua_pushnumber(L, sample->min);
        lua_setfield(L, -2, "min");
        lua_pushnumber(L, sample->max);
        lua_setfield(L, -2, "max");
        lua_pushnumber(L, sample->value);
        lua_setfield(L, -2, "value");
        lua_pushnumber(L, time);
        lua_setfield(L, -2, "timestamp");
        LuaStartCoroutine(L, 2);
        return 0;
    }

    lua_State* state_;
    std::string uri_;
    bool checked_ = false;
    uint64_t checkedAtRun_ = 0;
    bool mayHaveCallback_ = true;
};

// Owned through the registry field "METRICS". It keeps the server and state that
// LuaReplaceMetricSubscriptions needs to rebuild the list.
struct ScriptSubscriptions {
    ServerAPI* server;
    std::vector<std::unique_ptr<MetricSubscription>> subscriptions;
    lua_State* state;

    void Clear()
    {
        for (auto& subscription : subscriptions) subscription.reset();  // in list order
        subscriptions.clear();
    }
};

// ---- actions ---------------------------------------------------------------------------------

uint32_t ActionOf(lua_State* L)
{
    // Upvalue 1 is the action id, set by LuaPushActionsTable.
    return static_cast<uint32_t>(lua_tointeger(L, lua_upvalueindex(1)));
}

int ActionRun(lua_State* L)
{
    const uint32_t id = ActionOf(L);
    ServerAPI* server = BoundServer(L);
    bool performed = false;
    LuaCallHost(L, [&] {
        // With no server or an unavailable action nothing is performed, and "Action not available"
        // is raised after the host call returns.
        if (!server || !server->IsActionAvailable(id)) return;
        server->PerformAction(id);
        performed = true;
    });
    if (!performed) return luaL_error(L, "Action not available");
    return 0;
}

// Copies only "available" and "active" into a new request tagged with "_id", so later changes to
// the caller's table do not matter. If the request already holds, it returns at once:
// actions.pause.wait{active = true} while pause is active does not wait.
int ActionWait(lua_State* L)
{
    const uint32_t id = ActionOf(L);
    luaL_checktype(L, 1, LUA_TTABLE);
    // Keeps only the argument, so the request, waiters table and condition land at the fixed
    // indices 2, 3 and 4.
    lua_settop(L, 1);
    lua_createtable(L, 0, 3);  // 2: the request
    lua_getfield(L, 1, "available");
    lua_setfield(L, 2, "available");
    lua_getfield(L, 1, "active");
    lua_setfield(L, 2, "active");
    lua_pushinteger(L, id);
    lua_setfield(L, 2, "_id");
    if (ActionRequestHolds(L, 2, BoundServer(L), id)) return 0;
    lua_getfield(L, LUA_REGISTRYINDEX, "actionwaiters");  // 3
    LuaNewCondition(L);                                   // 4
    lua_pushvalue(L, 4);
    lua_pushvalue(L, 2);
    lua_rawset(L, 3);
    // The Lua caller stays suspended until NotifyActionWaiters finds the request holding after an
    // action change.
    return LuaWaitCondition(L);
}

}  // namespace

void LuaPushActionsTable(lua_State* L)
{
    // Each action gets a table with "run" and "wait" closures bound to its id; the outer table is
    // left on the stack.
    lua_createtable(L, 0, kActionCount);
    for (const ActionRow& row : kActions) {
        lua_createtable(L, 0, 2);
        lua_pushinteger(L, row.id);
        lua_pushcclosure(L, ActionRun, 1);
        lua_setfield(L, -2, "run");
        lua_pushinteger(L, row.id);
        lua_pushcclosure(L, ActionWait, 1);
        lua_setfield(L, -2, "wait");
        lua_setfield(L, -2, row.name);
    }
}

void LuaReplaceMetricSubscriptions(lua_State* L, const std::vector<std::string>& uris)
{
    auto* record = LuaRegistryPointer<ScriptSubscriptions>(L, "METRICS");
    // Without a bound server "METRICS" is absent and nothing changes.
    if (!record) return;
    // The server hears of the new list once, not once per URI dropped or added.
    record->server->ChangeSubscriptions([&] {
        // Every old subscription is dropped, even for a URI in the new list, before the new ones
        // are added.
        record->Clear();
        record->subscriptions.reserve(uris.size());
        for (const std::string& uri : uris) {
            auto subscription = std::make_unique<MetricSubscription>(record->state, uri);
            subscription->handle =
                record->server->AddMetricListener(Utf8::ToWide(uri), subscription.get());
            record->subscriptions.push_back(std::move(subscription));
        }
    });
}

void LuaBindServer(lua_State* L, ServerAPI* server)
{
    auto* metrics = LuaRegistryPointer<ScriptSubscriptions>(L, "METRICS");
    auto* bound = LuaRegistryPointer<ServerAPI>(L, "SERVER");
    auto* listener = LuaRegistryPointer<ServerListener>(L, "SERVER_LISTENER");
    auto* subscription = LuaRegistryPointer<Subscription>(L, "SERVER_SUBSCRIPTION");
    // Only a complete binding with all four fields set is torn down.
    if (metrics && bound && listener && subscription) {
        const auto ownedMetrics = LuaTakeRegistryObject<ScriptSubscriptions>(L, "METRICS");
        // The metric subscriptions go in one subscription change, before the server listener.
        bound->ChangeSubscriptions([&] { ownedMetrics->Clear(); });
        // The subscription first: it removes the listener from the server.
        LuaTakeRegistryObject<Subscription>(L, "SERVER_SUBSCRIPTION").reset();
        LuaTakeRegistryObject<ServerListener>(L, "SERVER_LISTENER").reset();
        LuaSetRegistryPointer(L, "SERVER", nullptr);
    }
    if (!server) return;
    // "SERVER" is set before the listener is built; its constructor reads the initial flags from
    // the server.
    LuaSetRegistryPointer(L, "SERVER", server);
    auto record = std::make_unique<ScriptSubscriptions>();
    record->server = server;
    record->state = L;
    LuaPutRegistryObject(L, "METRICS", std::move(record));
    auto newListener = std::make_unique<ServerListener>(L, server);
    std::unique_ptr<Subscription> handle = server->AddServerListener(newListener.get());
    LuaPutRegistryObject(L, "SERVER_LISTENER", std::move(newListener));
    LuaPutRegistryObject(L, "SERVER_SUBSCRIPTION", std::move(handle));
}
