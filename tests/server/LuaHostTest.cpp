/*
 * Tests how LuaHost is set up from a LuaHost::Objects set of pointers and how it is torn down. It
 * publishes each pointer as a Lua registry entry and opens the script globals. It calls the
 * owner's binding after SERVER is bound but before EXPORTER and APP are bound, and calls it again
 * at teardown after SERVER is gone. OwnerProbe and BindProbe record which of those three entries
 * exist at each call, so the probe's log string encodes the order. Further tests check that script
 * callbacks end with the host, that a binding which throws out of the constructor leaves no
 * listener behind, and that the owner can add and clear its own entries.
 */
#include "server/LuaHost.h"

#include "config/LuaPendingException.h"
#include "server/ExporterCSV.h"
#include "server/LuaRegistry.h"
#include "server/ServerAPI.h"
#include "tests/support/LuaScriptHost.h"

#include <gtest/gtest.h>
#include <stdexcept>
#include <string>

namespace {

// The owner's binding: records what was bound around it when it is attached and detached.
struct OwnerProbe {
    // One entry per binding call, shaped "attach|detach server X exporter Y app Z|", where each
    // digit is 1 when that registry entry was present at the time of the call.
    std::string log;
    bool throwOnAttach = false;
};

bool Has(lua_State* L, const char* field)
{
    // Presence means a non-null registry pointer, so an entry set to nullptr reads as absent; the
    // last test relies on that.
    return LuaRegistryPointer<void>(L, field) != nullptr;
}

void BindProbe(lua_State* L, OwnerProbe* probe)
{
    // At detach the probe comes as null; the test keeps one probe per host.
    static OwnerProbe* bound = nullptr;
    if (probe) bound = probe;
    // A detach before any attach would dereference null here; every test attaches first.
    OwnerProbe& p = *bound;
    p.log += std::string(probe ? "attach" : "detach") + " server " +
             (Has(L, "SERVER") ? "1" : "0") + " exporter " + (Has(L, "EXPORTER") ? "1" : "0") +
             " app " + (Has(L, "APP") ? "1" : "0") + "|";
    // The throw comes after the log line, so the failing attach is still recorded for the test
    // that expects it.
    if (probe && p.throwOnAttach) throw std::runtime_error("binding failed");
}

// Runs a chunk the way hosts do; "" or the error text.
std::string RunChunk(lua_State* L, const char* code)
{
    // A load error and a runtime error both leave one message on the stack; popping it returns the
    // stack to its height before the call.
    if (luaL_loadstring(L, code) != LUA_OK || LuaPCall(L, 0, 0) != LUA_OK) {
        std::string error = lua_tostring(L, -1);
        lua_pop(L, 1);
        return error;
    }
    return "";
}

lua_Integer GlobalInteger(lua_State* L, const char* name)
{
    lua_getglobal(L, name);
    // A nil or non-numeric global reads as 0.
    const lua_Integer value = lua_tointeger(L, -1);
    lua_pop(L, 1);
    return value;
}

// The fixture's objects outlive every host, because each test builds its host inside its own body
// or an inner scope.
struct LuaHostTest : ::testing::Test {
    LuaHost::Objects Objects()
    {
        LuaHost::Objects o;
        o.server = &server;
        o.exporter = &exporter;
        // The host calls BindProbe with the probe pointer on attach and with null on detach.
        o.ownerBinding = LuaBinding(&BindProbe, &probe);
        o.connection = &connection;
        o.status = &status;
        o.console = &console;
        o.app = &app;
        return o;
    }

    ServerAPI server{0xFFFFFFFF};
    // The exporter is built over the server, so it must be declared after it.
    ExporterCSV exporter{server};
    OwnerProbe probe;
    FakeConnection connection;
    RecordingLogger status;
    RecordingLogger console;
    FakeApp app{false};
};

TEST_F(LuaHostTest, BindsInOneOrderAndUnbindsTheServerBeforeTheOwnersBinding)
{
    {
        LuaHost host(Objects());
        lua_State* L = host.get();
        EXPECT_EQ(LuaRegistryPointer<ISchemeHandler>(L, "CONNECTION"), &connection);
        EXPECT_EQ(LuaRegistryPointer<IMessageLogger>(L, "STATUS"), &status);
        EXPECT_EQ(LuaRegistryPointer<IMessageLogger>(L, "CONSOLE"), &console);
        EXPECT_EQ(LuaRegistryPointer<IAppBase>(L, "APP"), &app);
        // assert raises, and the chunk returns its error text, if any one of these globals is nil.
        EXPECT_EQ(RunChunk(L, "assert(async and actions and csv_export and string and table)"), "");
        // While the host is alive, only the attach call has been made.
        EXPECT_EQ(probe.log, "attach server 1 exporter 0 app 0|");
    }
    // At detach, SERVER is already unbound while EXPORTER and APP are still present, so the server
    // goes before the owner's binding runs.
    EXPECT_EQ(probe.log, "attach server 1 exporter 0 app 0|detach server 0 exporter 1 app 1|");
}

TEST_F(LuaHostTest, ScriptCallbacksEndWithTheHost)
{
    {
        LuaHost host(Objects());
        ASSERT_EQ(RunChunk(host.get(), "count = 0 function on_message() count = count + 1 end"),
                  "");
        server.PostMessage(L"one", MessageLevel::kPlain);
        // A count of 1 right after PostMessage shows that on_message ran synchronously inside the
        // post.
        EXPECT_EQ(GlobalInteger(host.get(), "count"), 1);
    }
    // A listener left behind would call into the closed state here.
    server.PostMessage(L"two", MessageLevel::kPlain);
    exporter.StopIfRunning();
}

TEST_F(LuaHostTest, ABindingThatThrowsLeavesNothingBound)
{
    probe.throwOnAttach = true;
    // The binding's exception leaves the constructor; the log shows that the host still made a
    // detach call, with every entry already removed.
    EXPECT_THROW(LuaHost{Objects()}, std::runtime_error);
    EXPECT_EQ(probe.log, "attach server 1 exporter 0 app 0|detach server 0 exporter 0 app 0|");
    // Posting after the failed construction reaches no listener of the half-built host.
    server.PostMessage(L"after", MessageLevel::kPlain);
}

TEST_F(LuaHostTest, OwnerSetsFurtherRegistryEntries)
{
    LuaHost host(Objects());
    int buffer = 0;
    host.SetRegistryEntry("CONSOLELOG", &buffer);
    EXPECT_EQ(LuaRegistryPointer<int>(host.get(), "CONSOLELOG"), &buffer);
    // Setting an entry to nullptr removes it, as Has shows.
    host.SetRegistryEntry("CONSOLELOG", nullptr);
    EXPECT_FALSE(Has(host.get(), "CONSOLELOG"));
}

}  // namespace
