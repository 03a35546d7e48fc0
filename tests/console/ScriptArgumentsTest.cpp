/*
 * Checks how SetArgvGlobal turns ConsoleOptions into the Lua global argv, and that the embedded
 * default script loads. Evaluate builds a fresh Lua state, sets argv, runs one expression as a
 * "return" chunk and returns its result as text. On a load or runtime error it returns the error
 * message instead, so a broken expression shows up as a mismatch rather than a crash.
 */
#include "console/ScriptArguments.h"

#include "console/DefaultScript.h"

#include <cstring>
#include <gtest/gtest.h>
#include <lua.hpp>
#include <memory>
#include <string>

namespace {

using LuaPtr = std::unique_ptr<lua_State, decltype(&lua_close)>;

// Runs `check` (a Lua expression) against argv built from `options`.
std::string Evaluate(const ConsoleOptions& options, const char* expression)
{
    // A new state for each call keeps argv from one case out of the next.
    LuaPtr L(luaL_newstate(), &lua_close);
    luaL_openlibs(L.get());
    SetArgvGlobal(L.get(), options);
    const std::string chunk = std::string("return ") + expression;
    if (luaL_dostring(L.get(), chunk.c_str()) != LUA_OK) return lua_tostring(L.get(), -1);
    // luaL_tolstring renders nil, booleans and numbers as text, so results such as "nilnil" or
    // "true" compare as plain strings.
    return luaL_tolstring(L.get(), -1, nullptr);
}

TEST(ScriptArguments, PairsAndFixedFields)
{
    struct Case {
        const char* arguments;
        const char* expression;
        const char* expected;
    };
    // Per these rows, pairs split on ";" and later "=" signs are dropped from the value ("a=1=2"
    // gives "12"). A key without "=" maps to an empty string, and so does the key "" left by a
    // trailing ";". A fixed field from the options wins over a pair of the same name, so "csv=x"
    // still reads "".
    const Case cases[] = {
        {"a=1;b=2", "argv.a .. argv.b", "12"},
        {"a=1=2", "argv.a", "12"},
        {"csv=x", "argv.csv", ""},
        {"a=1;", "argv[''] .. '|' .. argv.a", "|1"},
        {"", "argv['']", ""},
        {"novalue", "argv.novalue", ""},
        {"capture_trace=1", "argv.capture_trace", "1"},
        {nullptr, "tostring(argv.verbose) .. tostring(argv.metrics)", "nilnil"},
    };
    for (const Case& c : cases) {
        ConsoleOptions o;
        o.scriptArguments = c.arguments;
        EXPECT_EQ(Evaluate(o, c.expression), c.expected) << (c.arguments ? c.arguments : "(none)");
    }
}

TEST(ScriptArguments, OptionsBecomeFields)
{
    ConsoleOptions o;
    o.scriptArguments = "verbose=no;frame=3";
    o.print = true;
    o.listMetrics = true;
    o.forceSampling = true;
    o.captureFrame = true;
    o.frameNumber = 100;
    o.scriptFile = "s.lua";
    o.csvFile = "out.csv";
    o.triggers = true;
    o.metrics = {L"metric.a", L"metric.\u00e9"};
    // The pairs "verbose=no;frame=3" lose to the option fields: verbose follows print, and frame
    // is the integer 100, not a float.
    EXPECT_EQ(Evaluate(o, "string.format('%s %s %s %s %s %s %s %s %d %s %s', argv.verbose, "
                          "argv.metriclist, argv.forcesampling, math.type(argv.frame), argv.frame, "
                          "argv.capture_frame, argv.script, argv.csv, #argv.metrics, "
                          "argv.metrics[1], argv.triggers)"),
              "true true true integer 100 true s.lua out.csv 2 metric.a true");
    EXPECT_EQ(Evaluate(o, "argv.metrics[2]"), "metric.\xC3\xA9");
}

TEST(DefaultScript, IsEmbeddedAndCompiles)
{
    ASSERT_GT(kDefaultScriptSize, 1000u);
    // Equal lengths mean the script text holds no NUL byte before its end.
    EXPECT_EQ(std::strlen(kDefaultScript), kDefaultScriptSize);
    LuaPtr L(luaL_newstate(), &lua_close);
    // Mode "t" loads text only, so a precompiled chunk would fail here.
    EXPECT_EQ(luaL_loadbufferx(L.get(), kDefaultScript, kDefaultScriptSize, "Default script", "t"),
              LUA_OK)
        << lua_tostring(L.get(), -1);
}

}  // namespace
