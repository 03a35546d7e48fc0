// A -cfg entry with lazy items ("a-" repeated, then "Z*") against a URI of 254 "a" (as long as
// the metric record allows) that it doesn't match: Lua's own string.find on the translated
// pattern, which the console client used for such entries, against metric_matches.
#include "console/MetricPattern.h"

#include <benchmark/benchmark.h>
#include <lua.hpp>
#include <memory>
#include <string>

namespace {

std::string LazyEntry(int64_t lazyItems)
{
    std::string entry;
    for (int64_t i = 0; i < lazyItems; ++i) entry += "a-";
    return entry + "Z*";
}

void Measure(benchmark::State& state, const char* code)
{
    std::unique_ptr<lua_State, decltype(&lua_close)> lua(luaL_newstate(), &lua_close);
    lua_State* L = lua.get();
    luaL_openlibs(L);
    RegisterMetricMatcher(L);
    const std::string uri(254, 'a');
    const std::string entry = LazyEntry(state.range(0));
    if (luaL_loadstring(L, code) != LUA_OK) state.SkipWithError("script");
    for (auto _ : state) {
        lua_pushvalue(L, -1);
        lua_pushlstring(L, uri.data(), uri.size());
        lua_pushlstring(L, entry.data(), entry.size());
        if (lua_pcall(L, 2, 1, 0) != LUA_OK || lua_toboolean(L, -1))
            state.SkipWithError("not the expected verdict");
        lua_pop(L, 1);
    }
}

void BM_LuaStringFind(benchmark::State& state)
{
    Measure(state, "local uri, entry = ... "
                   "return string.find(uri, (string.gsub(entry, '%*', '(.*)')))");
}
// Four lazy items took 102 s here, and each one more multiplies the time by the URI's length.
BENCHMARK(BM_LuaStringFind)->Arg(3)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_MetricMatches(benchmark::State& state)
{
    Measure(state, "return metric_matches(...)");
}
BENCHMARK(BM_MetricMatches)->Arg(3)->Arg(4)->Arg(12)->Unit(benchmark::kMillisecond);

}  // namespace
