/*
 * Implements the Lua globals that scripts use to drive a bound server: printing, metric
 * subscriptions, connecting, selecting applications and state overrides, graphics traces and
 * saving the console log. Each function finds its host objects as light-userdata pointers in
 * registry fields and checks its Lua arguments first. It then does the host work inside
 * LuaCallHost and raises any Lua error only after that call has returned. A missing host object
 * makes most calls do nothing, but selectapp, stateoverride and message raise an error instead.
 * LuaRegisterServerFunctions installs all of them, together with the actions table and the waiter
 * tables that waitapp fills.
 */
#include "server/LuaServerInterface.h"

#include "IAppBase.h"
#include "IConsoleBuffer.h"
#include "ServerAPI/IMessageLogger.h"
#include "ServerAPI/ISchemeHandler.h"
#include "Utils/Environment.h"
#include "Utils/FileUtils.h"
#include "Utils/PathUtils.h"
#include "config/LuaPendingException.h"
#include "config/TerminalText.h"
#include "server/ConnectionAddress.h"
#include "server/LuaAsync.h"
#include "server/LuaRegistry.h"
#include "server/LuaServerBinding.h"
#include "server/ServerAPI.h"
#include "server/TraceListener.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The server comes from the registry field "SERVER", which the binding sets; the result is null
// while no server is bound.
ServerAPI* BoundServer(lua_State* L)
{
    return LuaRegistryPointer<ServerAPI>(L, "SERVER");
}

// Scripts hand over UTF-8 and the loggers take wide text, so the text is converted before each log
// call.
void LogWide(IMessageLogger* logger, const char* utf8, int level)
{
    logger->Log(Utf8::ToWide(utf8), level);
}

// Builds one line the way the standard print does: each argument goes through the global tostring,
// the pieces are joined with single spaces, and the joined string goes to the "CONSOLE" logger.
// With no console the line is still built, then dropped.
int LuaPrint(lua_State* L)
{
    const int n = lua_gettop(L);
    // Each argument needs up to two slots (a separator and its string), plus room for tostring and
    // the call. For example, three arguments reserve 8 slots.
    luaL_checkstack(L, 2 * n + 2, "too many arguments to 'print'");
    lua_getglobal(L, "tostring");
    const int tostring = lua_gettop(L);
    for (int i = 1; i <= n; ++i) {
        if (i > 1) lua_pushliteral(L, " ");
        lua_pushvalue(L, tostring);
        lua_pushvalue(L, i);
        lua_call(L, 1, 1);
        // Checked inside the loop so that a tostring returning nil or a table stops print here and
        // never reaches lua_concat.
        if (!lua_tostring(L, -1))
            return luaL_error(L, "'tostring' must return a string to 'print'");
    }
    // Pieces alternate with spaces, so n arguments leave 2n-1 values: three give s1, " ", s2, " ",
    // s3, which is 5. With no arguments, concatenating 0 values pushes an empty string.
    lua_concat(L, n > 0 ? 2 * n - 1 : 0);
    const char* text = lua_tostring(L, -1);
    IMessageLogger* console = LuaRegistryPointer<IMessageLogger>(L, "CONSOLE");
    if (console) LuaCallHost(L, [&] { LogWide(console, text, MessageLevel::kPlain); });
    return 0;
}

enum class OverrideMatch { kNone, kOne, kMany };

// Selects the state override whose wide name contains the argument, but only when exactly one name
// matches. For example, with the names "Wireframe" and "Wireframe Off", the text "Wire" matches
// twice and fails as ambiguous, while "Off" selects the second. Without a bound server no name
// matches, so the call reports that the override does not exist.
int LuaStateOverride(lua_State* L)
{
    const char* text = luaL_checkstring(L, 1);
    ServerAPI* server = BoundServer(L);
    OverrideMatch match = OverrideMatch::kNone;
    LuaCallHost(L, [&] {
        if (!server) return;
        const std::wstring wanted = Utf8::ToWide(text);
        int count = 0;
        int32_t id = -1;
        for (uint32_t i = 0, n = server->GetStateOverrideCount(); i < n; ++i) {
            StateOverride entry;
            server->GetStateOverride(i, entry);
            if (entry.name.find(wanted) == std::wstring::npos) continue;
            ++count;
            id = entry.id;
        }
        match = count == 0   ? OverrideMatch::kNone
                : count == 1 ? OverrideMatch::kOne
                             : OverrideMatch::kMany;
        if (match == OverrideMatch::kOne) server->SelectStateOverride(id);
    });
    // Both errors are raised after LuaCallHost has returned, outside the host code.
    if (match == OverrideMatch::kNone) return luaL_argerror(L, 1, "state override does not exist");
    if (match == OverrideMatch::kMany)
        return luaL_argerror(L, 1, "state override name is ambiguous");
    return 0;
}

// Replaces the script's metric subscriptions with the strings in the table's array part, in order.
// An empty table leaves no subscriptions.
int LuaSubscribe(lua_State* L)
{
    luaL_checktype(L, 1, LUA_TTABLE);
    const lua_Integer n = static_cast<lua_Integer>(lua_rawlen(L, 1));
    for (lua_Integer i = 1; i <= n; ++i) {  // the whole list is checked before anything changes
        lua_rawgeti(L, 1, i);
        // lua_isstring also accepts numbers; lua_tolstring later turns each of them into its
        // string form on the stack.
        const bool text = lua_isstring(L, -1);
        lua_pop(L, 1);
        if (!text) return luaL_argerror(L, 1, "list of uri strings expected");
    }
    LuaCallHost(L, [&] {
        std::vector<std::string> uris;
        uris.reserve(static_cast<size_t>(n));
        for (lua_Integer i = 1; i <= n; ++i) {
            lua_rawgeti(L, 1, i);
            size_t size = 0;
            // The length is taken together with the bytes, so a URI with an embedded NUL is kept
            // whole.
            const char* uri = lua_tolstring(L, -1, &size);
            uris.emplace_back(uri, size);
            lua_pop(L, 1);
        }
        LuaReplaceMetricSubscriptions(L, uris);
    });
    return 0;
}

// Parses the argument as a connection address and connects through the "CONNECTION" handler.
// Without a handler nothing happens and no error is raised.
int LuaConnect(lua_State* L)
{
    const char* text = luaL_checkstring(L, 1);
    ISchemeHandler* connection = LuaRegistryPointer<ISchemeHandler>(L, "CONNECTION");
    bool failed = false;
    // The message is copied out while the exception is still alive, inside the handler; snprintf
    // cuts longer text to 1023 bytes.
    char description[1024];
    LuaCallHost(L, [&] {
        if (!connection) return;
        try {
            connection->Connect(ConnectionAddress::Parse(Utf8::ToWide(text)), false);
        } catch (const std::exception& e) {
            // An exception that a script callback made pending must end the run, not become
            // this script's error.
            if (LuaHasPendingException(L)) throw;
            std::snprintf(description, sizeof description, "%s", e.what());
            failed = true;
        }
    });
    if (failed) return luaL_error(L, "%s", description);
    return 0;
}

int LuaDisconnect(lua_State* L)
{
    ISchemeHandler* connection = LuaRegistryPointer<ISchemeHandler>(L, "CONNECTION");
    if (connection) LuaCallHost(L, [&] { connection->Disconnect(); });
    return 0;
}

int LuaMessage(lua_State* L)
{
    const char* text = luaL_checkstring(L, 1);
    IMessageLogger* status = LuaRegistryPointer<IMessageLogger>(L, "STATUS");
    if (!status) return luaL_error(L, "message logger not available");
    LuaCallHost(L, [&] { LogWide(status, text, MessageLevel::kPlain); });
    return 0;
}

int LuaQuit(lua_State* L)
{
    IAppBase* app = LuaRegistryPointer<IAppBase>(L, "APP");
    if (app) LuaCallHost(L, [&] { app->Quit(); });
    return 0;
}

bool IsApplicationListed(ServerAPI* server, const char* name)
{
    if (!server) return false;
    for (uint32_t i = 0, n = server->GetApplicationCount(); i < n; ++i) {
        ApplicationInfo app;
        server->GetApplication(i, app);
        if (Utf8::FromWide(app.name) == name) return true;
    }
    return false;
}

// Returns at once when an application with exactly this name is listed. Otherwise it parks the
// caller on a new condition, recorded in "appwaiters" together with the name it waits for.
int LuaWaitApp(lua_State* L)
{
    const char* name = luaL_checkstring(L, 1);
    ServerAPI* server = BoundServer(L);
    bool listed = false;
    LuaCallHost(L, [&] { listed = IsApplicationListed(server, name); });
    if (listed) return 0;
    lua_settop(L, 1);
    // The stack becomes 1 name, 2 appwaiters, 3 the condition, 4 a copy of it, 5 the name. The
    // rawset pops slots 4 and 5, so the condition is left on top for LuaWaitCondition.
    lua_getfield(L, LUA_REGISTRYINDEX, "appwaiters");
    LuaNewCondition(L);
    lua_pushvalue(L, -1);
    lua_pushvalue(L, 1);
    lua_rawset(L, 2);  // appwaiters[cv] = name
    return LuaWaitCondition(L);
}

// Selects the first application whose UTF-8 name equals the argument, and an empty name clears the
// selection. A second argument is passed as wide text only when it is a string or a number; for
// example, selectapp("game", 5) passes "5". With no bound server, or with no matching name, it
// raises an error.
int LuaSelectApp(lua_State* L)
{
    const char* name = luaL_checkstring(L, 1);
    const int argumentType = lua_type(L, 2);
    const char* arguments =
        argumentType == LUA_TSTRING || argumentType == LUA_TNUMBER ? lua_tostring(L, 2) : nullptr;
    ServerAPI* server = BoundServer(L);
    bool found = false;
    LuaCallHost(L, [&] {
        if (!server) return;
        if (*name == '\0') {
            found = true;
            server->SelectApplication(ServerAPI::kNoSelection, nullptr);
            return;
        }
        for (uint32_t i = 0, n = server->GetApplicationCount(); i < n && !found; ++i) {
            ApplicationInfo app;
            server->GetApplication(i, app);
            if (Utf8::FromWide(app.name) != name) continue;
            found = true;
            if (arguments) {
                server->SelectApplication(i, Utf8::ToWide(arguments).c_str());
            } else {
                server->SelectApplication(i, nullptr);
            }
        }
    });
    if (!found) return luaL_error(L, "Requested application not found");
    return 0;
}

TraceListener* BoundTraceListener(ServerAPI* server)
{
    return server ? dynamic_cast<TraceListener*>(server->GetTraceListener()) : nullptr;
}

// Does nothing when the server has no TraceListener or a capture is already running, so a repeated
// call keeps the first capture and its name.
int LuaStartGfxTrace(lua_State* L)
{
    const char* name = luaL_optstring(L, 1, nullptr);
    ServerAPI* server = BoundServer(L);
    LuaCallHost(L, [&] {
        TraceListener* trace = BoundTraceListener(server);
        if (!trace || trace->IsCapturing()) return;
        trace->StartCapture(name);
        server->PerformAction(ACTION_CAPTURE_FRAME);
    });
    return 0;
}

int LuaStopGfxTrace(lua_State* L)
{
    ServerAPI* server = BoundServer(L);
    LuaCallHost(L, [&] {
        TraceListener* trace = BoundTraceListener(server);
        if (!trace || !trace->IsCapturing()) return;
        // This is the reverse of startgfxtrace's order, so in both calls the listener is capturing
        // while the frame action is performed.
        server->PerformAction(ACTION_CAPTURE_FRAME);
        trace->StopCapture();
    });
    return 0;
}

int LuaEnableFineGrained(lua_State* L)
{
    // luaL_checkinteger rejects numbers that have no integer form. Any nonzero value turns the
    // setting on, for example 2 as well as 1.
    const bool on = luaL_checkinteger(L, 1) != 0;
    ServerAPI* server = BoundServer(L);
    if (server) LuaCallHost(L, [&] { server->EnableFineGrained(on); });
    return 0;
}

// ---- savelog ---------------------------------------------------------------------------------

const char* LevelName(uint32_t level)
{
    static const char* const kNames[] = {"Notification", "Progress", "Warning", "Error",
                                         "Hint",         "Capture",  "Record"};
    // A colour index past the table, for example 9, is labelled with the first name.
    return level < sizeof kNames / sizeof kNames[0] ? kNames[level] : kNames[0];
}

std::string FormatConsoleLines(const UI::IConsoleBuffer* buffer)
{
    std::string text;
    if (!buffer) return text;
    char head[64];
    for (uint32_t i = 0, n = buffer->LineCount(); i < n; ++i) {
        // A line stamped 12345 at level 2 begins with "[12.345 Warning     ] ": the stamp is
        // divided by 1000 and printed to three places, and the name is padded to 12 columns.
        std::snprintf(head, sizeof head, "[%.3f %-12s] ",
                      static_cast<double>(buffer->LineTimestamp(i)) / 1000.0,
                      LevelName(buffer->LineColorIndex(i)));
        text += head;
        // The file is read with cat or tail -f: server text in it must not drive the terminal.
        const wchar_t* line = buffer->LineText(i);
        text += EscapeLinesToUtf8(line ? line : L"");
        text += '\n';
    }
    return text;
}

void SaveConsoleLog(IMessageLogger* console, const UI::IConsoleBuffer* buffer, const char* path)
{
    // Any byte of 0x80 or above rejects the path before anything is written.
    for (const char* c = path; *c; ++c) {
        if (static_cast<unsigned char>(*c) >= 0x80) {
            console->Log(L"Only ASCII paths are supported.", MessageLevel::kError);
            return;
        }
    }
    std::string fullPath = path;
    // A relative path is joined to the user data directory by plain string concatenation.
    if (!OS_UTILS::IsAbsolutePath(fullPath)) fullPath = OS_UTILS::GetUserDataDir() + fullPath;
    // When there is no console buffer, FormatConsoleLines returns an empty string, so the file is
    // written empty.
    if (!OS_UTILS::WriteFileWhole(fullPath, FormatConsoleLines(buffer), 0644))
        console->Log(Utf8::ToWide(std::strerror(errno)), MessageLevel::kError);
}

int LuaSaveLog(lua_State* L)
{
    // Without a console nothing is saved and no error is reported, since there is nowhere to
    // report it.
    IMessageLogger* console = LuaRegistryPointer<IMessageLogger>(L, "CONSOLE");
    if (!console) return 0;
    const UI::IConsoleBuffer* buffer = LuaRegistryPointer<UI::IConsoleBuffer>(L, "CONSOLELOG");
    // The path is used only when exactly one argument is given and it is a string or a number. Any
    // other call logs an error to the console instead of raising one in Lua.
    const char* path = lua_gettop(L) == 1 && lua_isstring(L, 1) ? lua_tostring(L, 1) : nullptr;
    LuaCallHost(L, [&] {
        if (!path)
            console->Log(L"Path to file is required.", MessageLevel::kError);
        else
            SaveConsoleLog(console, buffer, path);
    });
    return 0;
}

void NewWeakKeyRegistryTable(lua_State* L, const char* field)
{
    LuaNewWeakKeyTable(L);
    lua_setfield(L, LUA_REGISTRYINDEX, field);
}

}  // namespace

void LuaRegisterServerFunctions(lua_State* L)
{
    static const luaL_Reg kGlobals[] = {{"print", LuaPrint},
                                        {"stateoverride", LuaStateOverride},
                                        {"subscribe", LuaSubscribe},
                                        {"connect", LuaConnect},
                                        {"disconnect", LuaDisconnect},
                                        {"message", LuaMessage},
                                        {"quit", LuaQuit},
                                        {"waitapp", LuaWaitApp},
                                        {"selectapp", LuaSelectApp},
                                        {"startgfxtrace", LuaStartGfxTrace},
                                        {"stopgfxtrace", LuaStopGfxTrace},
                                        {"savelog", LuaSaveLog},
                                        {"enablefinegrained", LuaEnableFineGrained},
                                        {nullptr, nullptr}};
    // The functions are written straight into the global table, so "print" overwrites whatever was
    // there before.
    lua_pushglobaltable(L);
    luaL_setfuncs(L, kGlobals, 0);
    lua_pop(L, 1);
    LuaPushActionsTable(L);
    lua_setglobal(L, "actions");
    NewWeakKeyRegistryTable(L, "appwaiters");
    NewWeakKeyRegistryTable(L, "actionwaiters");
}
