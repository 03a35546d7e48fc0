#pragma once
// A small script host for the Lua bindings: a real Lua state set up the way both programs set
// theirs up, with recording doubles for what the programs provide (the console and status
// loggers, the application object, the connection manager, the console buffer), and a
// ServerAPI driven through its IClient side, as the command decoder drives it.
#include "IAppBase.h"
#include "IConsoleBuffer.h"
#include "ServerAPI/IMessageLogger.h"
#include "ServerAPI/ISchemeHandler.h"
#include "ServerAPI/IServer.h"
#include "ServerAPI/IServerApp.h"
#include "config/LuaPendingException.h"
#include "config/MessageCatalogue.h"
#include "config/OrvException.h"
#include "config/Utf8.h"
#include "server/ConnectionAddress.h"
#include "server/LuaDispatch.h"
#include "server/LuaRegistry.h"
#include "server/LuaServerBinding.h"
#include "server/LuaServerInterface.h"
#include "server/ServerAPI.h"
#include "tests/support/LuaTestState.h"
#include "tests/support/RecordingLogger.h"

#include <cstdint>
#include <functional>
#include <lua.hpp>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

// The console client's application object ends the run with catalogue exceptions; the desktop
// program's carries on after an error.
struct FakeApp final : IAppBase {
    explicit FakeApp(bool endsRunOnError) : endsRunOnError(endsRunOnError) {}
    void ExitOnError() override
    {
        ++errors;
        if (endsRunOnError) throw CATALOGUE_FAILURE(clientcmd.exit_due_error);
    }
    void Quit() override { throw CATALOGUE_FAILURE(clientcmd.quit_called); }
    bool endsRunOnError;
    int errors = 0;
};

struct FakeConnection final : ISchemeHandler {
    void Update(double) override {}
    void Connect(const ConnectionAddress& address, bool) override
    {
        calls.push_back("connect " + Utf8::FromWide(address.text));
        if (onConnect) onConnect();
    }
    void Disconnect() override { calls.push_back("disconnect"); }
    ConnectionState GetState() override { return CONNECTION_DISCONNECTED; }
    ConnectionAddress GetAddress() override { return {}; }
    std::unique_ptr<Subscription> AddStatusListener(IConnectionStatusListener*) override
    {
        return nullptr;
    }
    std::vector<std::string> calls;
    std::function<void()> onConnect;  // e.g. a status change that reaches script callbacks
};

struct FakeConsoleBuffer final : UI::IConsoleBuffer {
    struct Line {
        std::wstring text;
        uint64_t ms;
        uint32_t level;
    };
    uint32_t LineCount() const override { return static_cast<uint32_t>(lines.size()); }
    const wchar_t* LineText(uint32_t i) const override { return lines[i].text.c_str(); }
    uint64_t LineTimestamp(uint32_t i) const override { return lines[i].ms; }
    uint32_t LineColorIndex(uint32_t i) const override { return lines[i].level; }
    std::vector<Line> lines;
};

// The encoder side as ServerAPI sees it: every command is recorded as text.
struct RecordingServer final : IServer, IServerApp {
    void SelectApplication(uint32_t id, uint32_t pid, const wchar_t* arguments) override
    {
        Record("select " + std::to_string(id) + " " + std::to_string(pid) + " " +
               (arguments ? "'" + Utf8::FromWide(arguments) + "'" : "none"));
    }
    bool OnApplicationList(const std::vector<ApplicationInfo>&) override { return false; }
    void ConnectApplication(const ConnectionAddress& address) override
    {
        Record("application " + Utf8::FromWide(address.text));
    }
    bool GetApplicationAddress(ConnectionAddress& out) override
    {
        if (applicationAddress.text.empty()) return false;
        out = applicationAddress;
        return true;
    }
    bool IsApplicationConnection() override { return applicationConnection; }

    void SetSubscriptions(const std::vector<std::wstring>& uris) override
    {
        std::string text = "subscriptions";
        for (const std::wstring& uri : uris) text += " " + Utf8::FromWide(uri);
        Record(text);
    }
    void SelectMetricSet(uint32_t id) override { Record("metricset " + std::to_string(id)); }
    void PerformAction(uint32_t id) override { Record("action " + std::to_string(id)); }
    void SetLogOutput(bool, bool) override {}
    void SetAveragingInterval(uint32_t) override {}
    void SetSamplingInterval(uint32_t) override {}
    void SelectStateOverride(uint32_t id) override { Record("override " + std::to_string(id)); }
    void SetVoltageFile(const std::wstring&) override {}
    void SetCurrentFile(const std::wstring&) override {}
    void SetCaptureFrameCount(uint32_t) override {}
    void EnableFineGrained(bool on) override { Record(on ? "finegrained 1" : "finegrained 0"); }
    void SetStringOption(const std::string&, uint32_t) override {}
    void SetPlatformOption(uint32_t value) override { Record("platform " + std::to_string(value)); }

    void Record(const std::string& command) { commands.push_back(command); }
    // The commands since the last call whose text starts with prefix, joined by "|".
    std::string Take(const std::string& prefix)
    {
        std::string joined;
        for (const std::string& command : commands)
            if (command.compare(0, prefix.size(), prefix) == 0)
                joined += (joined.empty() ? "" : "|") + command;
        commands.clear();
        return joined;
    }
    std::vector<std::string> commands;
    // A target whose applications are reached at an address of their own ("application
    // <text>" is recorded for ConnectApplication); an empty address is none.
    bool applicationConnection = false;
    ConnectionAddress applicationAddress;
};

class LuaScriptHost {
public:
    explicit LuaScriptHost(bool endsRunOnError = false)
        : server(0xFFFFFFFF),
          app(endsRunOnError),
          lua_("=script")
    {
        lua_State* L = get();
        LuaRegisterServerFunctions(L);
        LuaBindServer(L, &server);
        SetEntry("CONNECTION", static_cast<ISchemeHandler*>(&connection));
        SetEntry("STATUS", static_cast<IMessageLogger*>(&status));
        SetEntry("CONSOLE", static_cast<IMessageLogger*>(&console));
        SetEntry("APP", static_cast<IAppBase*>(&app));
        Run("__log = {} function log(...) local t = {} for i = 1, select('#', ...) do "
            "t[i] = tostring((select(i, ...))) end __log[#__log + 1] = table.concat(t, ' ') end");
    }
    ~LuaScriptHost() { LuaBindServer(get(), nullptr); }

    lua_State* get() const { return lua_.get(); }

    void SetEntry(const char* field, void* pointer)
    {
        LuaSetRegistryPointer(get(), field, pointer);
    }

    // Runs a chunk through the host entry; returns "" or the error text.
    std::string Run(const std::string& code) { return lua_.Run(code); }
    std::string Update(double elapsed) { return lua_.Update(elapsed); }

    // The entries logged by the script's log(...) since the last call, joined by "|".
    std::string Log()
    {
        lua_State* L = get();
        lua_getglobal(L, "__log");
        std::string joined;
        for (lua_Integer i = 1, n = static_cast<lua_Integer>(lua_rawlen(L, -1)); i <= n; ++i) {
            lua_rawgeti(L, -1, i);
            joined += (joined.empty() ? "" : "|") + std::string(lua_tostring(L, -1));
            lua_pop(L, 1);
        }
        lua_pop(L, 1);
        Run("__log = {}");
        return joined;
    }

    // ---- the server's side, as decoded messages ----
    void Connect() { server.SetServer(&wire); }
    void Disconnect() { server.SetServer(nullptr); }
    void Applications(const std::vector<std::pair<uint32_t, std::wstring>>& apps)
    {
        std::vector<ApplicationInfo> list;
        for (const auto& [id, name] : apps) {
            ApplicationInfo info;
            info.id = id;
            info.pid = id + 1000;
            info.name = name;
            info.category = "Game";
            list.push_back(info);
        }
        server.GetClient().OnApplications(list, {L"Game"});
    }
    void CurrentApplication(uint32_t id)
    {
        server.GetClient().OnCurrentApplication(id, id + 1000,
                                                id == NO_APPLICATION ? nullptr : &wire);
    }
    // Flags per client action id: bit 0 available, bit 1 active.
    void ActionStates(const std::vector<std::pair<uint32_t, uint32_t>>& states)
    {
        std::vector<uint64_t> entries;
        for (const auto& [clientId, flags] : states)
            entries.push_back(uint64_t{kActionWireIds[clientId]} | (uint64_t{flags} << 32));
        server.GetClient().OnActionStates(entries);
    }

    ServerAPI server;
    RecordingServer wire;
    RecordingLogger console;
    RecordingLogger status;
    FakeApp app;
    FakeConnection connection;

private:
    LuaTestState lua_;
};
