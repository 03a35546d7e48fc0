/*
 * Runs a script end to end against a FakeServerProcess that offers one metric and sends the
 * samples 7, 8 and 9. The script connects through a ConnectionManager with the TCP scheme handler,
 * subscribes from on_metriclist, and calls quit() on the sample 9. The test pumps manager.Update
 * and host.Update until the quit exception comes out of one of them or 60 seconds pass. It then
 * checks the order of the logged entries.
 */
#include "server/ConnectionManager.h"
#include "server/SchemeHandlerTCP.h"
#include "tests/support/FakeServerProcess.h"
#include "tests/support/LuaScriptHost.h"

#include <chrono>
#include <gtest/gtest.h>
#include <thread>

namespace {

// A console-client style script against the fake measurement server on 127.0.0.1: it connects,
// waits for the application, subscribes from its metric-list callback, receives samples and
// ends the run with quit(), which reaches the host's main loop as the catalogue exception.
TEST(LuaScriptEndToEnd, ScriptConnectsSubscribesReceivesSamplesAndQuits)
{
    FakeServerProcess fake(R"({"time_limit": 600,
        "metrics": [{"uri": "metric.dx.fps", "name": "FPS", "units": "fps", "group": "", "public": true}],
        "samples": {"rate": 100, "values": [7, 8, 9]}})");
    // A zero port stops the test before the script tries to connect.
    ASSERT_NE(fake.Port(), 0);
    LuaScriptHost host(true);
    SchemeHandlerTCP tcp(host.server);
    ConnectionManager manager;
    // Both the empty scheme and "tcp" map to the one handler.
    manager.RegisterScheme(L"", &tcp);
    manager.RegisterScheme(L"tcp", &tcp);
    // The script's connect() now reaches this manager.
    host.SetEntry("CONNECTION", static_cast<ISchemeHandler*>(&manager));

    // The subscribed global makes on_metriclist subscribe only once if the list arrives again.
    ASSERT_EQ(host.Run(R"(
        function on_connect() log('connect') end
        function on_metriclist(metrics)
          if #metrics > 0 and not subscribed then
            subscribed = true
            log('metrics', metrics[1].uri)
            subscribe({metrics[1].uri})
          end
        end
        function on_metric(uri, s)
          log('metric', uri, s.value)
          if s.value == 9 then quit() end
        end
        async.thread(function() waitapp('System View') log('application listed') end)
        connect('tcp://127.0.0.1:)" +
                       std::to_string(fake.Port()) + "')"),
              "");

    std::string caught;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Network input is pumped first, then the script's coroutines, about once a millisecond; the
    // catch wraps both, so quit can surface from either Update.
    while (caught.empty() && std::chrono::steady_clock::now() < deadline) {
        try {
            manager.Update(0.001);
            ASSERT_EQ(host.Update(0.001), "");
        } catch (const OrvExceptionBase& e) {
            caught = e.what();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // If the deadline passes first, caught stays empty and this check fails.
    EXPECT_EQ(caught, "g_strOrv.clientcmd.quit_called");
    const std::string log = host.Log();
    for (const char* expected : {"connect|", "application listed|", "metrics metric.dx.fps|",
                                 "metric metric.dx.fps 7.0|", "metric metric.dx.fps 8.0|"}) {
        EXPECT_NE(log.find(expected), std::string::npos) << expected << " in " << log;
    }
    // The last entry is the sample 9, so quit() ended the run before anything else was logged.
    EXPECT_EQ(log.substr(log.rfind('|') + 1), "metric metric.dx.fps 9.0");
    // An empty stack shows the exception left no values on the Lua stack.
    EXPECT_EQ(lua_gettop(host.get()), 0);
    manager.Disconnect();
}

}  // namespace
