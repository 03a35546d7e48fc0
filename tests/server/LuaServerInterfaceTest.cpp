/*
 * Tests the link between a Lua script and ServerAPI through LuaScriptHost. Server client events
 * (connect, messages, application and metric lists, overrides, system info, samples and action
 * states) reach the script's on_* globals. Script calls such as print, message, subscribe,
 * waitapp, selectapp, stateoverride, actions, gfx traces, enablefinegrained, connect and savelog
 * produce commands that are read back from host.wire or host.connection. Scripts record with
 * log(), and host.Log() returns the entries since the last read joined by '|'. Console and status
 * output is read as "N:text" entries, with plain text at 0 and errors at 3. Other tests cover
 * callback errors, the console client's quit and error exits as catalogue exceptions,
 * LuaErrorMessage's position stripping, and how savelog writes and escapes a file.
 */
#include "Utils/Environment.h"
#include "server/ClientCommandDecoder.h"
#include "server/LuaDispatch.h"
#include "server/TraceListener.h"
#include "tests/support/LuaScriptHost.h"
#include "tests/support/ServerMessageBuilder.h"
#include "tests/support/TempDir.h"

#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// Registers every server callback so that it logs its name and arguments.
const char* const kLoggingCallbacks = R"(
local function list(t) local r = {} for i, v in ipairs(t) do r[i] = tostring(v) end return '{' .. table.concat(r, ',') .. '}' end
function on_connect(...) log('connect', select('#', ...)) end
function on_disconnect(...) log('disconnect', select('#', ...)) end
function on_message(text, extra) log('message', text, extra) end
function on_metriclist(metrics)
  local r = {}
  for i, m in ipairs(metrics) do r[i] = m.uri .. '/' .. m.name .. '/' .. m.group .. '/' .. m.units .. '/' .. tostring(m.public) end
  log('metriclist', list(r))
end
function on_overrides(names, current) log('overrides', list(names), '[' .. current .. ']') end
function on_apps(names) log('apps', list(names)) end
function on_selectapp(...) log('selectapp', ...) end
function on_sysinfo(info) local keys = {} for k in pairs(info) do keys[#keys + 1] = k end table.sort(keys)
  local r = {} for i, k in ipairs(keys) do r[i] = k .. '=' .. info[k] end log('sysinfo', list(r)) end
)";

// Takes the text after the last '|', or the whole string when there is none; "a|b" gives "b".
std::string LastEntry(const std::string& log)
{
    return log.substr(log.rfind('|') == std::string::npos ? 0 : log.rfind('|') + 1);
}

// Leaves the host connected with Game (7) and Tool (8) listed and one of them current, so tests
// start in the attached state.
void Attach(LuaScriptHost& host, uint32_t app = 7)
{
    host.Connect();
    host.Applications({{7, L"Game"}, {8, L"Tool"}});
    host.CurrentApplication(app);
}

TEST(LuaServerInterface, PrintJoinsConversionsOnTheConsole)
{
    LuaScriptHost host;
    // A call with no arguments prints an empty line; each argument is converted to text and the
    // results are joined by single spaces, nil and booleans included, and UTF-8 bytes pass through
    // unchanged.
    ASSERT_EQ(host.Run("print() print(1, nil, true) print('a\\xC3\\xA9', 2.5)"), "");
    EXPECT_EQ(host.console.Take(), "0:|0:1 nil true|0:a\xC3\xA9 2.5");
    // print looks up the global tostring when it is called, so replacing tostring changes what
    // print writes, and a non-string result raises an error.
    const std::string error = host.Run("tostring = function() return {} end print(1)");
    EXPECT_NE(error.find("'tostring' must return a string to 'print'"), std::string::npos) << error;
}

TEST(LuaServerInterface, MessageGoesToTheStatusLogger)
{
    LuaScriptHost host;
    // A number is written as its text, so 3 gives "3".
    ASSERT_EQ(host.Run("message('ready') message(3)"), "");
    EXPECT_EQ(host.status.Take(), "0:ready|0:3");
    host.SetEntry("STATUS", nullptr);
    // Without a STATUS entry, message() raises a script error instead of dropping the text.
    EXPECT_EQ(host.Run("message('x')"), "script:1: message logger not available");
}

TEST(LuaServerInterface, CallbacksSeeTheServerEventsWithTheirArguments)
{
    LuaScriptHost host;
    ASSERT_EQ(host.Run(kLoggingCallbacks), "");

    host.Connect();
    // on_connect receives no arguments.
    EXPECT_EQ(host.Log(), "connect 0");
    host.server.GetClient().OnServerMessage(2, L"hello \u00e9");
    // Wide server text reaches the script as UTF-8, and on_message gets nil as its second
    // argument.
    EXPECT_EQ(host.Log(), "message hello \xC3\xA9 nil");
    host.Applications({{7, L"Game"}, {8, L"Tool"}});
    EXPECT_EQ(host.Log(), "apps {Game,Tool}");
    host.CurrentApplication(7);
    EXPECT_EQ(host.Log(), "selectapp 7 Game");
    host.CurrentApplication(7);
    // Selecting the current application again fires no callback.
    EXPECT_EQ(host.Log(), "");

    std::vector<MetricInfo> metrics(2);
    metrics[0].uri = L"metric.dx.fps";
    metrics[0].name = L"FPS";
    metrics[0].units = L"fps";
    metrics[0].group = L"Frame";
    metrics[0].isPublic = true;
    metrics[1].uri = L"metric.gpu.load";
    metrics[1].name = L"GPU";
    metrics[1].units = L"%";
    metrics[1].group = L"GPU";
    std::map<uint32_t, std::string> sets;
    // The second metric never sets isPublic, and the script sees false for it.
    host.server.GetClient().OnMetricList(metrics, sets);
    EXPECT_NE(host.Log().find(
                  "metriclist {metric.dx.fps/FPS/Frame/fps/true,metric.gpu.load/GPU/GPU/%/false}"),
              std::string::npos);

    host.server.GetClient().OnStateOverrides({{3, L"Wireframe"}, {4, L"Flat"}});
    // Before any override is current, the current name is empty.
    EXPECT_EQ(LastEntry(host.Log()), "overrides {Wireframe,Flat} []");
    host.server.GetClient().OnCurrentStateOverride(4);
    // Making override 4 current runs on_overrides again with the full list and the current name.
    EXPECT_EQ(LastEntry(host.Log()), "overrides {Wireframe,Flat} [Flat]");

    host.server.GetClient().OnSystemInfo({{L"GPU", L"Demo"}, {L"CPU", L"Fast"}});
    // The script sorts the keys itself, so the order of the info table is not under test.
    EXPECT_EQ(host.Log(), "sysinfo {CPU=Fast,GPU=Demo}");

    host.CurrentApplication(NO_APPLICATION);  // the application's lists are cleared too
    // Wrapping the log in '|' lets find match "selectapp" with no arguments as a whole entry
    // anywhere among the entries this clearing produces.
    EXPECT_NE(("|" + host.Log() + "|").find("|selectapp|"), std::string::npos);
    host.Disconnect();
    EXPECT_NE(host.Log().find("disconnect 0"), std::string::npos);
}

// A recorded stream of server messages through the command decoder into ServerAPI reaches the
// script's callbacks in order.
TEST(LuaServerInterface, RecordedMessageStreamDrivesTheScript)
{
    using TestWire::Message;
    LuaScriptHost host;
    // The decoder turns each received byte message into calls on the server client, with host.wire
    // as its first argument.
    ClientCommandDecoder decoder(&host.wire, &host.server.GetClient());
    ASSERT_EQ(host.Run(std::string(kLoggingCallbacks) +
                       "function on_metric(uri, s) log('metric', uri, s.value) end "
                       "actions.capture_frame.on_enable = function(a) log('capture enabled') end "
                       "async.thread(function() waitapp('Tool') log('Tool listed') end) "
                       "subscribe({'m.a'})"),
              "");
    host.Connect();
    // The expected log below shows, in order, the callback each message ends up in.
    std::vector<std::vector<uint8_t>> stream = {
        Message(304)
            .U32(2)
            .U32(1)
            .U32(10)
            .Str("Game")
            .Str("A")
            .U32(2)
            .U32(20)
            .Str("Tool")
            .Str("B")
            .Received(),
        Message(305).U32(1).U32(10).Received(),
        Message(291).U32(1).Record("m.a", "A", "ms", "Frame", 1, 0, 0, {}).U32(0).Received(),
        Message(293).U32(1).Str("m.a").Received(),
        Message(298).U32(2).Sample(4, 3, 5, 1000, 0).Sample(6, 6, 6, 2000, 0).Received(),
        Message(307).U32(0).Str("ready").Received(),
        Message(303)
            .U32(1)
            .U64(uint64_t{kActionWireIds[ACTION_CAPTURE_FRAME]} |
                 (uint64_t{kActionFlagAvailable} << 32))
            .Received(),
    };
    for (std::vector<uint8_t>& message : stream) ASSERT_TRUE(decoder.Consume(message));
    // "Tool listed" comes before "apps": a waitapp coroutine resumes before on_apps runs for the
    // same list.
    EXPECT_EQ(host.Log(),
              "connect 0|Tool listed|apps {Game,Tool}|selectapp 1 Game|"
              "metriclist {m.a/A/Frame/ms/true}|metric m.a 4.0|metric m.a 6.0|message ready nil|"
              "capture enabled");
}

TEST(LuaServerInterface, MissingCallbacksAreSilent)
{
    LuaScriptHost host;
    Attach(host);
    host.server.GetClient().OnServerMessage(0, L"x");
    host.Disconnect();
    EXPECT_EQ(host.console.Take(), "");
    // Undefined callbacks produce no console output and add nothing to app.errors.
    EXPECT_EQ(host.app.errors, 0);
}

TEST(LuaServerInterface, SubscribeReplacesTheScriptSubscriptions)
{
    LuaScriptHost host;
    Attach(host);
    // The duplicate 'm.a' is kept, so each m.a sample calls on_metric once for each time the URI
    // appears in the list.
    ASSERT_EQ(
        host.Run(
            "function on_metric(uri, s) log(uri, s.min, s.max, s.value, type(s.timestamp)) end "
            "subscribe({'m.a', 'm.a', 'm.b'})"),
        "");
    host.server.GetClient().OnSubscribedMetrics({L"m.a", L"m.b"});
    // Each sample is {value, min, max, timestamp, index}, where the index points into the
    // subscribed list: {5, 4, 6, ...} logs "4.0 6.0 5.0" as min, max and value.
    host.server.GetClient().OnMetricValues({{5, 4, 6, 1000000000, 0}, {7, 7, 7, 1000000000, 1}});
    EXPECT_EQ(host.Log(), "m.a 4.0 6.0 5.0 number|m.a 4.0 6.0 5.0 number|m.b 7.0 7.0 7.0 number");

    const std::string error = host.Run("subscribe({'m.b', {}})");
    // A list with a non-string entry is rejected as a whole.
    EXPECT_NE(error.find("list of uri strings expected"), std::string::npos) << error;
    host.server.GetClient().OnMetricValues({{1, 1, 1, 0, 1}});
    EXPECT_EQ(host.Log(), "m.b 1.0 1.0 1.0 number");  // the old subscriptions stay

    ASSERT_EQ(host.Run("subscribe({})"), "");
    host.server.GetClient().OnMetricValues({{1, 1, 1, 0, 0}, {1, 1, 1, 0, 1}});
    // An empty list removes every script subscription, so no sample reaches on_metric.
    EXPECT_EQ(host.Log(), "");
    EXPECT_NE(host.Run("subscribe('m.a')").find("table expected"), std::string::npos);
}

// A list of thousands of URIs goes out as one subscription message, and unbinding takes it back
// with one empty list: a message per URI, each repeating the list so far, would send millions of
// URIs for a script's one call.
TEST(LuaServerInterface, SubscribeSendsTheListOnceAndUnbindingTakesItBackOnce)
{
    LuaScriptHost host;
    Attach(host);
    constexpr int kCount = 3000;
    std::vector<MetricInfo> metrics(kCount);
    std::string listed = "subscriptions";
    for (int i = 0; i < kCount; ++i) {
        metrics[i].uri = L"m." + std::to_wstring(i);
        listed += " m." + std::to_string(i);
    }
    std::map<uint32_t, std::string> sets;
    host.server.GetClient().OnMetricList(metrics, sets);
    // Clears what the metric list caused, so the next Take sees only the script's subscription.
    host.wire.Take("subscriptions");
    const std::string subscribeAll = "local uris = {} for i = 0, " + std::to_string(kCount - 1) +
                                     " do uris[#uris + 1] = 'm.' .. i end subscribe(uris)";
    ASSERT_EQ(host.Run(subscribeAll), "");
    EXPECT_EQ(host.wire.Take("subscriptions"), listed);
    // 'm.x' is not in the metric list and is left out of the message.
    ASSERT_EQ(host.Run("subscribe({'m.7', 'm.x'})"), "");
    EXPECT_EQ(host.wire.Take("subscriptions"), "subscriptions m.7");
    ASSERT_EQ(host.Run(subscribeAll), "");
    EXPECT_EQ(host.wire.Take("subscriptions"), listed);
    LuaBindServer(host.get(), nullptr);
    // Unbinding the server sends a single empty subscription list.
    EXPECT_EQ(host.wire.Take("subscriptions"), "subscriptions");
}

TEST(LuaServerInterface, OnMetricMaySubscribeAgainDuringDelivery)
{
    LuaScriptHost host;
    Attach(host);
    // The resubscribe inside on_metric applies in the middle of the batch: the second 'm.a'
    // occurrence is not called, while the m.b sample is delivered under the new list.
    ASSERT_EQ(host.Run("function on_metric(uri, s) log(uri, s.value) subscribe({'m.b'}) end "
                       "subscribe({'m.a', 'm.a'})"),
              "");
    host.server.GetClient().OnSubscribedMetrics({L"m.a", L"m.b"});
    host.server.GetClient().OnMetricValues({{1, 1, 1, 0, 0}, {2, 2, 2, 0, 1}});
    EXPECT_EQ(host.Log(), "m.a 1.0|m.b 2.0");
}

TEST(LuaServerInterface, OnMetricIsLookedUpAtEverySample)
{
    LuaScriptHost host;
    Attach(host);
    ASSERT_EQ(host.Run("subscribe({'m.a'})"), "");
    host.server.GetClient().OnSubscribedMetrics({L"m.a"});
    host.server.GetClient().OnMetricValues({{1, 1, 1, 0, 0}});
    // With no on_metric defined, a sample for a subscribed URI is ignored without error.
    EXPECT_EQ(host.Log(), "");  // no callback: nothing to do

    ASSERT_EQ(host.Run("function on_metric(uri, s) log(uri, s.value) end"), "");
    host.server.GetClient().OnMetricValues({{2, 2, 2, 0, 0}});
    EXPECT_EQ(host.Log(), "m.a 2.0");

    // The lookup is an ordinary global read that goes through _G's __index, so a metatable can
    // supply the callback.
    ASSERT_EQ(host.Run("on_metric = nil "
                       "setmetatable(_G, {__index = function(t, k) if k == 'on_metric' then "
                       "return function(uri, s) log('via index', s.value) end end end})"),
              "");
    host.server.GetClient().OnMetricValues({{3, 3, 3, 0, 0}});
    EXPECT_EQ(host.Log(), "via index 3.0");
}

TEST(LuaServerInterface, OnMetricThatRemovesItselfMissesTheRestOfTheBatch)
{
    LuaScriptHost host;
    Attach(host);
    ASSERT_EQ(host.Run("function on_metric(uri, s) log(uri, s.value) on_metric = nil end "
                       "subscribe({'m.a'})"),
              "");
    host.server.GetClient().OnSubscribedMetrics({L"m.a"});
    host.server.GetClient().OnMetricValues({{1, 1, 1, 0, 0}, {2, 2, 2, 0, 0}});
    // The second sample finds on_metric nil and is skipped.
    EXPECT_EQ(host.Log(), "m.a 1.0");
}

TEST(LuaServerInterface, TimestampIsTheSampleTimeInSeconds)
{
    LuaScriptHost host;
    Attach(host);
    ASSERT_EQ(host.Run("function on_metric(uri, s) stamp = s.timestamp end subscribe({'m.a'})"),
              "");
    host.server.GetClient().OnSubscribedMetrics({L"m.a"});
    // 2500000000 becomes 2.5 seconds, and the server's clock offset is added to it.
    host.server.GetClient().OnMetricValues({{1, 1, 1, 2500000000ull, 0}});
    lua_getglobal(host.get(), "stamp");
    EXPECT_DOUBLE_EQ(lua_tonumber(host.get(), -1), 2.5 + host.server.GetClockOffset());
    lua_pop(host.get(), 1);
}

TEST(LuaServerInterface, WaitAppSuspendsUntilTheApplicationIsListed)
{
    LuaScriptHost host;
    Attach(host);
    // 'Game' is already listed, so this waitapp returns at once in the main chunk; the match is
    // case-sensitive, so 'viewer' never wakes.
    ASSERT_EQ(host.Run("waitapp('Game') log('listed at once') "
                       "function on_apps(names) log('on_apps', #names) end "
                       "async.thread(function() waitapp('Viewer') log('viewer') waitapp('Late') "
                       "log('late') end) "
                       "async.thread(function() waitapp('Viewer') log('viewer') end) "
                       "async.thread(function() waitapp('viewer') log('wrong case') end)"),
              "");
    EXPECT_EQ(host.Log(), "listed at once");
    host.Applications({{7, L"Game"}});
    EXPECT_EQ(host.Log(), "on_apps 1");
    host.Applications({{9, L"Viewer"}, {10, L"Editor"}});
    // Both waiters wake, in no given order; the first waits again during the delivery, and its
    // new wait is for a later list.
    EXPECT_EQ(host.Log(), "viewer|viewer|on_apps 2");
    host.Applications({{11, L"Late"}});
    // The first Viewer waiter then waits for 'Late' and resumes on this list, again before on_apps
    // runs.
    EXPECT_EQ(host.Log(), "late|on_apps 1");
    const std::string error = host.Run("waitapp('Nowhere')");
    // An unlisted application in the main chunk needs a yield, which fails outside a coroutine.
    EXPECT_NE(error.find("attempt to yield from outside a coroutine"), std::string::npos) << error;
}

TEST(LuaServerInterface, SelectApp)
{
    struct Case {
        const char* code;
        const char* error;    // "" when none
        const char* command;  // what the server is told
    };
    // A number second argument is sent as its text, and a table counts as none; a case-mismatched
    // name is an error, while an empty name still sends a select command.
    const Case cases[] = {
        {"selectapp('Tool')", "", "select 8 1008 none"},
        {"selectapp('Tool', 'a b')", "", "select 8 1008 'a b'"},
        {"selectapp('Tool', 12)", "", "select 8 1008 '12'"},
        {"selectapp('Tool', {})", "", "select 8 1008 none"},
        {"selectapp('tool')", "script:1: Requested application not found", ""},
        {"selectapp('')", "", "select 3735882269 4294967295 none"},
    };
    for (const Case& c : cases) {
        LuaScriptHost host;
        Attach(host);
        // Drains earlier wire output, so the Take below sees only this case's command.
        host.wire.Take("");
        EXPECT_EQ(host.Run(c.code), c.error) << c.code;
        EXPECT_EQ(host.wire.Take("select"), c.command) << c.code;
    }
}

TEST(LuaServerInterface, StateOverrideByNamePart)
{
    struct Case {
        std::vector<StateOverride> overrides;
        const char* code;
        const char* error;    // a part of the error text; "" when none
        const char* command;  // what the server is told
    };
    const std::vector<StateOverride> two = {{3, L"Wireframe"}, {4, L"Flat shading"}};
    // Names match by case-sensitive substring: 'a' occurs in both names and is ambiguous, and ''
    // matches every name, so it selects the only override or is ambiguous with two.
    const Case cases[] = {
        {two, "stateoverride('Wire')", "", "override 3"},
        {two, "stateoverride('wire')", "(state override does not exist)", ""},
        {two, "stateoverride('a')", "(state override name is ambiguous)", ""},
        {{{3, L"Wireframe"}}, "stateoverride('')", "", "override 3"},
        {two, "stateoverride('')", "(state override name is ambiguous)", ""},
        {{}, "stateoverride('x')", "(state override does not exist)", ""},
    };
    for (const Case& c : cases) {
        LuaScriptHost host;
        Attach(host);
        host.server.GetClient().OnStateOverrides(c.overrides);
        host.wire.Take("");
        const std::string error = host.Run(c.code);
        if (*c.error) {
            EXPECT_NE(error.find(std::string("bad argument #1 to 'stateoverride' ") + c.error),
                      std::string::npos)
                << c.code << ": " << error;
        } else {
            EXPECT_EQ(error, "") << c.code;
        }
        EXPECT_EQ(host.wire.Take("override"), c.command) << c.code;
    }
}

TEST(LuaServerInterface, ActionsRunOnlyWhenAvailable)
{
    LuaScriptHost host;
    Attach(host);
    host.wire.Take("");
    // Until an action state marks pause as available, run() raises instead of sending.
    EXPECT_EQ(host.Run("actions.pause.run()"), "script:1: Action not available");
    host.ActionStates({{ACTION_PAUSE, kActionFlagAvailable}});
    EXPECT_EQ(host.Run("actions.pause.run()"), "");
    EXPECT_EQ(host.wire.Take("action"), "action 0");
}

TEST(LuaServerInterface, ActionCallbacksInOrderAndWaitsResume)
{
    LuaScriptHost host;
    Attach(host);
    // wait({}) has no conditions, so it returns at once even in the main chunk.
    ASSERT_EQ(host.Run(R"(
      for name, action in pairs(actions) do
        for _, cb in ipairs({'on_start', 'on_stop', 'on_enable', 'on_disable'}) do
          action[cb] = function(a) log(name, cb, a == actions[name]) end
        end
      end
      actions.pause.wait({}) log('empty request holds')
      async.thread(function()
        actions.capture_frame.wait({active = true}) log('capture active')
        actions.capture_frame.wait({active = false, available = false}) log('capture over')
      end))"),
              "");
    EXPECT_EQ(host.Log(), "empty request holds");
    host.ActionStates({{ACTION_CAPTURE_FRAME, kActionFlagAvailable}});
    EXPECT_EQ(host.Log(), "capture_frame on_enable true");
    host.ActionStates({{ACTION_CAPTURE_FRAME, kActionFlagActive}});
    // Going from available to active without the available flag fires on_start and then
    // on_disable, and both run before the waiting coroutine resumes.
    EXPECT_EQ(host.Log(),
              "capture_frame on_start true|capture_frame on_disable true|capture active");
    host.ActionStates({{ACTION_CAPTURE_FRAME, 0}});
    // With the flags at 0, on_stop fires and the second wait's conditions hold.
    EXPECT_EQ(host.Log(), "capture_frame on_stop true|capture over");
}

TEST(LuaServerInterface, FailingActionCallbackDefersTheRestToTheNextChange)
{
    LuaScriptHost host;
    Attach(host);
    ASSERT_EQ(host.Run("actions.pause.on_enable = function() error('bad', 0) end "
                       "actions.next_frame.on_enable = function() log('next_frame') end"),
              "");
    host.ActionStates(
        {{ACTION_PAUSE, kActionFlagAvailable}, {ACTION_NEXT_FRAME, kActionFlagAvailable}});
    // The failing on_enable is reported on the console, and next_frame's on_enable is not run in
    // this change.
    EXPECT_EQ(host.console.Take(), "3:bad");
    EXPECT_EQ(host.Log(), "");
    host.ActionStates(
        {{ACTION_PAUSE, kActionFlagAvailable}, {ACTION_NEXT_FRAME, kActionFlagAvailable}});
    EXPECT_EQ(host.Log(), "next_frame");
}

TEST(LuaServerInterface, GfxTraceStartsAndStopsACapture)
{
    LuaScriptHost host;
    Attach(host);
    host.wire.Take("");
    // Without a TraceListener, these calls send nothing.
    ASSERT_EQ(host.Run("startgfxtrace() stopgfxtrace()"), "");  // no trace listener: nothing
    EXPECT_EQ(host.wire.Take("action"), "");

    TraceListener trace(host.server);
    TempDir dir;
    // The second start while a capture is running sends no further command.
    ASSERT_EQ(host.Run("startgfxtrace('" + dir.File("capture") + "') startgfxtrace('other')"), "");
    EXPECT_TRUE(trace.IsCapturing());
    EXPECT_EQ(host.wire.Take("action"), "action 2");
    // A stop while nothing is capturing sends nothing, so two stops give one command.
    ASSERT_EQ(host.Run("stopgfxtrace() stopgfxtrace()"), "");
    EXPECT_FALSE(trace.IsCapturing());
    EXPECT_EQ(host.wire.Take("action"), "action 2");
    EXPECT_NE(host.Run("startgfxtrace({})").find("string expected"), std::string::npos);
}

TEST(LuaServerInterface, EnableFineGrained)
{
    LuaScriptHost host;
    Attach(host);
    host.wire.Take("");
    ASSERT_EQ(host.Run("enablefinegrained(2) enablefinegrained(0)"), "");
    // Any nonzero integer is sent as 1.
    EXPECT_EQ(host.wire.Take("finegrained"), "finegrained 1|finegrained 0");
    EXPECT_NE(host.Run("enablefinegrained(1.5)").find("number has no integer representation"),
              std::string::npos);
}

TEST(LuaServerInterface, ConnectAndDisconnectGoToTheConnectionManager)
{
    LuaScriptHost host;
    ASSERT_EQ(host.Run("connect('tcp://127.0.0.1:5000') disconnect()"), "");
    EXPECT_EQ(host.connection.calls,
              (std::vector<std::string>{"connect tcp://127.0.0.1:5000", "disconnect"}));
    // An address without a port fails in the script with the catalogue key as its text.
    EXPECT_EQ(host.Run("connect('host:')"), "script:1: g_strOrv.address.invalid_format");
}

TEST(LuaServerInterface, CallbackErrorsAreReportedAndTheDesktopCarriesOn)
{
    // In this mode a failing callback is reported on the console and counted in app.errors, and
    // the run goes on.
    LuaScriptHost host(false);
    ASSERT_EQ(host.Run("function on_message(t) error('broken ' .. t, 0) end "
                       "function on_apps() error({}) end"),
              "");
    host.server.GetClient().OnServerMessage(0, L"x");
    host.Applications({{1, L"A"}});
    // A non-string error object is reported as "unknown error".
    EXPECT_EQ(host.console.Take(), "3:broken x|3:unknown error");
    EXPECT_EQ(host.app.errors, 2);
    EXPECT_EQ(lua_gettop(host.get()), 0);
}

// The console client ends the run on a script error or quit(): the catalogue exception reaches
// the host without unwinding through Lua frames.
TEST(LuaServerInterface, QuitAndErrorsEndTheConsoleRunAsCatalogueExceptions)
{
    struct Case {
        const char* name;
        const char* script;
        const char* key;
        // kRun expects Run itself to throw; kMessage and kUpdate expect a clean Run and a throw
        // from the later server message or Update.
        enum { kRun, kMessage, kUpdate } trigger;
    };
    const Case cases[] = {
        {"quit from the main chunk", "quit() log('not reached')", "g_strOrv.clientcmd.quit_called",
         Case::kRun},
        {"quit caught by pcall", "pcall(quit)", "g_strOrv.clientcmd.quit_called", Case::kRun},
        {"quit in a callback", "function on_message() quit() end", "g_strOrv.clientcmd.quit_called",
         Case::kMessage},
        {"quit in a woken coroutine", "async.thread(function() async.sleep(1) quit() end)",
         "g_strOrv.clientcmd.quit_called", Case::kUpdate},
        {"error in a callback", "function on_message() error('x') end",
         "g_strOrv.clientcmd.exit_due_error", Case::kMessage},
        {"error in a callback started from a script call",
         "actions.pause.on_start = function() error('x') end actions.pause.run()",
         "g_strOrv.clientcmd.exit_due_error", Case::kRun},
        {"error in a callback started from a coroutine",
         "actions.pause.on_start = function() error('x') end "
         "async.thread(function() async.sleep(1) actions.pause.run() end)",
         "g_strOrv.clientcmd.exit_due_error", Case::kUpdate},
        {"error in a callback under connect",
         "function on_message() error('x') end connect('tcp://h')",
         "g_strOrv.clientcmd.exit_due_error", Case::kRun},
    };
    for (const Case& c : cases) {
        LuaScriptHost host(true);
        Attach(host);
        // connect() posts a message, so the callback error in the last case happens inside Run.
        host.connection.onConnect = [&host] { host.server.PostMessage(L"connecting", 0); };
        host.ActionStates({{ACTION_PAUSE, kActionFlagAvailable}});
        const int top = lua_gettop(host.get());
        std::string caught;
        try {
            if (c.trigger == Case::kRun) {
                host.Run(c.script);
            } else {
                ASSERT_EQ(host.Run(c.script), "") << c.name;
                if (c.trigger == Case::kMessage) host.server.GetClient().OnServerMessage(0, L"m");
                if (c.trigger == Case::kUpdate) host.Update(1);
            }
        } catch (const OrvExceptionBase& e) {
            caught = e.what();
        }
        EXPECT_EQ(caught, c.key) << c.name;
        // An empty log shows that no statement after quit or the error ran.
        EXPECT_EQ(host.Log(), "") << c.name;
        EXPECT_EQ(lua_gettop(host.get()), top) << c.name;
    }
}

// Redirects the process's stderr to a temporary file and puts the old descriptor back on Text or
// destruction. The flushes make buffered output land on the right side of the switch.
class StderrCapture {
public:
    StderrCapture() : file_(dir_.File("stderr"))
    {
        std::fflush(stderr);
        saved_ = dup(STDERR_FILENO);
        const int fd = open(file_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(fd, STDERR_FILENO);
        close(fd);
    }
    ~StderrCapture() { Restore(); }
    std::string Text()
    {
        Restore();
        return ReadFileBytes(file_);
    }

private:
    void Restore()
    {
        // saved_ is -1 once restored, so a Restore after Text does nothing.
        if (saved_ < 0) return;
        std::fflush(stderr);
        dup2(saved_, STDERR_FILENO);
        close(saved_);
        saved_ = -1;
    }
    TempDir dir_;
    std::string file_;
    int saved_ = -1;
};

TEST(LuaServerInterface, ReportErrorWithoutConsoleWritesALineToStderr)
{
    LuaScriptHost host;
    host.SetEntry("CONSOLE", nullptr);
    StderrCapture capture;
    lua_pushstring(host.get(), "first");
    // The error value on the stack top is reported but not popped; a table gives "unknown error"
    // and an integer gives its digits.
    LuaReportError(host.get());
    lua_newtable(host.get());
    LuaReportError(host.get());
    lua_pushinteger(host.get(), 42);
    LuaReportError(host.get());
    EXPECT_EQ(capture.Text(), "first\nunknown error\n42\n");
    EXPECT_EQ(lua_gettop(host.get()), 3);  // the error objects stay
    // Each report adds to app.errors even when there is no console.
    EXPECT_EQ(host.app.errors, 3);
}

// The status bar shows an error's own text: the position Lua puts before it goes, and nothing
// else of the text.
TEST(LuaServerInterface, ErrorMessageLeavesOutLuasPosition)
{
    struct Case {
        const char* error;
        const char* message;
    };
    const Case cases[] = {
        {"[string \"Ctrl+Shift+P\"]:1: Action not available", "Action not available"},
        {"[string \"Ctrl+M\"]:12: unexpected symbol near <eof>", "unexpected symbol near <eof>"},
        {"[string \"a: b:1: c\"]:3: d: e", "d: e"},  // colons in the chunk's name and message
        {"[string \"long name...\"]:1: x", "x"},
        {"autocomplete:7: no", "no"},
        {"script.lua:2: [string \"x\"]:1: inner", "[string \"x\"]:1: inner"},  // one position
        {"attempt to load a binary chunk (mode is 't')",
         "attempt to load a binary chunk (mode is 't')"},
        {"http://host:80: down", "http://host:80: down"},
        {"name:12:no blank", "name:12:no blank"},
        {"name:: x", "name:: x"},
        {":1: x", ":1: x"},
        {"[string \"unclosed:1: x", "[string \"unclosed:1: x"},
        {"[string \"x\"]:1: ", ""},
        {"", ""},
    };
    // Only one leading position is removed; the cases show text kept whole when the digits lack a
    // following ": ", the name is empty, or a [string " is unclosed.
    for (const Case& c : cases) EXPECT_EQ(LuaErrorMessage(c.error), c.message) << c.error;
}

class SaveLogTest : public ::testing::Test {
protected:
    TempDir dir_;
};

TEST_F(SaveLogTest, WritesEveryLineOldestFirst)
{
    LuaScriptHost host;
    FakeConsoleBuffer buffer;
    // Each line is {text, milliseconds, kind}: 1700000000123 is written as 1700000000.123 and 5 as
    // 0.005; kinds 0 to 6 name the labels below, padded to 12 characters, and the unknown kind 9
    // falls back to Notification.
    buffer.lines = {{L"first", 1700000000123ull, 0},
                    {L"caf\u00e9", 1700000001000ull, 3},
                    {L"odd", 5, 9},
                    {L"p", 2500, 1},
                    {L"w", 0, 2},
                    {L"h", 0, 4},
                    {L"c", 0, 5},
                    {L"r", 0, 6}};
    host.SetEntry("CONSOLELOG", static_cast<UI::IConsoleBuffer*>(&buffer));
    const std::string path = dir_.File("log.txt");
    ASSERT_EQ(host.Run("savelog('" + path + "')"), "");
    EXPECT_EQ(ReadFileBytes(path), "[1700000000.123 Notification] first\n"
                                   "[1700000001.000 Error       ] caf\xC3\xA9\n"
                                   "[0.005 Notification] odd\n"
                                   "[2.500 Progress    ] p\n"
                                   "[0.000 Warning     ] w\n"
                                   "[0.000 Hint        ] h\n"
                                   "[0.000 Capture     ] c\n"
                                   "[0.000 Record      ] r\n");
    EXPECT_EQ(host.console.Take(), "");

    // A relative path lands in the user data folder, and the process id keeps the name unique
    // there; unlink removes the file because it is outside the temp dir.
    buffer.lines.resize(1);  // one line is written too; a relative path is in the data folder
    const std::string name = "savelog-test-" + std::to_string(getpid()) + ".log";
    ASSERT_EQ(host.Run("savelog('" + name + "')"), "");
    const std::string relative = OS_UTILS::GetUserDataDir() + name;
    EXPECT_EQ(ReadFileBytes(relative), "[1700000000.123 Notification] first\n");
    unlink(relative.c_str());
}

// A log is read with cat or tail -f: what a server sent must not drive the terminal there.
TEST_F(SaveLogTest, ServerTextIsWrittenAsTheTerminalShowsIt)
{
    struct Case {
        const char* name;
        std::wstring line;
        const char* written;
    };
    const Case cases[] = {
        {"OSC title", L"\x1b]0;owned\x07!", "\\x1b]0;owned\\x07!"},
        {"CSI", L"\x1b[2J\x1b[1;1H", "\\x1b[2J\\x1b[1;1H"},
        {"BEL", L"ding\x07", "ding\\x07"},
        {"C1 CSI",
         L"\x9b"
         L"31m red",
         "\\x9b31m red"},
        {"DEL, CR, BS", L"a\x7f\rb\b", "a\\x7f\\x0db\\x08"},
        {"bidi controls", L"\u202egpj.exe \u2066x\u2069 \u200e\u200f\u061c",
         "\\u202egpj.exe \\u2066x\\u2069 \\u200e\\u200f\\u061c"},
        {"tab", L"a\tb", "a\tb"},
        {"accents, CJK, emoji, Hebrew", L"caf\u00e9 \u6e38 \U0001F600 \u05e9\u05dc\u05d5\u05dd",
         "caf\xC3\xA9 \xE6\xB8\xB8 \xF0\x9F\x98\x80 \xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D"},
    };
    const std::string path = dir_.File("log.txt");
    for (const Case& c : cases) {
        LuaScriptHost host;
        FakeConsoleBuffer buffer;
        buffer.lines = {{c.line, 0, 0}, {L"next", 0, 0}};
        host.SetEntry("CONSOLELOG", static_cast<UI::IConsoleBuffer*>(&buffer));
        ASSERT_EQ(host.Run("savelog('" + path + "')"), "") << c.name;
        EXPECT_EQ(ReadFileBytes(path), std::string("[0.000 Notification] ") + c.written +
                                           "\n[0.000 Notification] next\n")
            << c.name;
    }
}

TEST_F(SaveLogTest, ProblemsAreReportedOnTheConsole)
{
    struct Case {
        const char* arguments;
        const char* report;
    };
    // A missing, extra or non-string argument, a non-ASCII path and an open failure are all
    // reported on the console, and the script call itself succeeds.
    const Case cases[] = {
        {"", "3:Path to file is required."},
        {"'a', 'b'", "3:Path to file is required."},
        {"{}", "3:Path to file is required."},
        {"'caf\\xC3\\xA9.log'", "3:Only ASCII paths are supported."},
        {"'/nonexistent-folder/x.log'", "3:No such file or directory"},
    };
    for (const Case& c : cases) {
        LuaScriptHost host;
        ASSERT_EQ(host.Run(std::string("savelog(") + c.arguments + ")"), "") << c.arguments;
        EXPECT_EQ(host.console.Take(), c.report) << c.arguments;
    }
}

TEST_F(SaveLogTest, WithoutConsoleBufferTheFileIsEmpty)
{
    LuaScriptHost host;
    const std::string path = dir_.File("empty.log");
    ASSERT_EQ(host.Run("savelog('" + path + "')"), "");
    EXPECT_EQ(ReadFileBytes(path), "");
    // With no CONSOLELOG entry, the file is still created, with no content.
    EXPECT_EQ(access(path.c_str(), F_OK), 0);
}

TEST(LuaServerInterface, UnbindingStopsCallbacksAndRebindingDropsSubscriptions)
{
    LuaScriptHost host;
    Attach(host);
    ASSERT_EQ(host.Run("function on_message(t) log(t) end function on_metric(u) log(u) end "
                       "subscribe({'m.a'})"),
              "");
    host.server.GetClient().OnSubscribedMetrics({L"m.a"});
    LuaBindServer(host.get(), nullptr);
    host.server.GetClient().OnServerMessage(0, L"unbound");
    host.server.GetClient().OnMetricValues({{1, 1, 1, 0, 0}});
    EXPECT_EQ(host.Log(), "");
    // While unbound, no application list is visible to selectapp.
    EXPECT_EQ(host.Run("selectapp('Game')"), "script:1: Requested application not found");
    LuaBindServer(host.get(), &host.server);
    host.server.GetClient().OnServerMessage(0, L"bound");
    host.server.GetClient().OnMetricValues({{1, 1, 1, 0, 0}});
    // Rebinding restores on_message, but the script's subscriptions are gone, so the sample is not
    // delivered.
    EXPECT_EQ(host.Log(), "bound");
}

}  // namespace
