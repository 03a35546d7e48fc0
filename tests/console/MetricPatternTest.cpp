#include "console/MetricPattern.h"

#include <chrono>
#include <gtest/gtest.h>
#include <lua.hpp>
#include <memory>
#include <random>
#include <string>

namespace {

// A state with the standard libraries and "metric_matches", as the console client has.
class MatcherState {
public:
    MatcherState() : state_(luaL_newstate(), &lua_close)
    {
        luaL_openlibs(L());
        RegisterMetricMatcher(L());
    }
    lua_State* L() { return state_.get(); }

    // The result of the chunk as text: "true", "false", or "error: <message>" without the
    // position, which differs between the two callers.
    std::string Run(const std::string& code, const std::string& uri, const std::string& entry)
    {
        if (luaL_loadstring(L(), code.c_str()) != LUA_OK) return "error: " + Pop();
        lua_pushlstring(L(), uri.data(), uri.size());
        lua_pushlstring(L(), entry.data(), entry.size());
        if (lua_pcall(L(), 2, 1, 0) != LUA_OK) return "error: " + Pop();
        const bool result = lua_toboolean(L(), -1);
        lua_pop(L(), 1);
        return result ? "true" : "false";
    }
    // What the entry's translation into a Lua pattern answers.
    std::string ByLuaPattern(const std::string& uri, const std::string& entry)
    {
        return Run("local uri, entry = ... "
                   "return string.find(uri, (string.gsub(entry, '%*', '(.*)'))) ~= nil",
                   uri, entry);
    }
    std::string ByMatcher(const std::string& uri, const std::string& entry)
    {
        return Run("return metric_matches(...)", uri, entry);
    }

private:
    std::string Pop()
    {
        std::string text = lua_tostring(L(), -1) ? lua_tostring(L(), -1) : "";
        lua_pop(L(), 1);
        const size_t position = text.rfind(": ");
        return position == std::string::npos ? text : text.substr(position + 2);
    }
    std::unique_ptr<lua_State, decltype(&lua_close)> state_;
};

TEST(MetricPattern, AgreesWithTheLuaPatternForm)
{
    struct Case {
        const char* uri;
        const char* entry;
        const char* expected;
    };
    const std::string manyStars(33, '*');
    const std::string longUri(250, 'a');
    std::string deep;  // deeper than Lua's matcher goes, where that many items match
    for (int i = 0; i < 210; ++i) deep += "a?";
    deep += '*';
    const Case cases[] = {
        {"metric.dx.fps", "metric.dx.*", "true"},
        {"metric.dx.fps", "*fps", "true"},
        {"metric.dx.fps", "dx*", "true"},  // found anywhere, not anchored
        {"metric.gpu.load", "metric.dx.*", "false"},
        {"metricXdxYfps", "metric.dx.*", "true"},  // "." is any character
        {"metric.dx", "metric.dx.*", "false"},
        {"metric.dx.", "metric.dx.*", "true"},
        {"abc", "*", "true"},
        {"", "*", "true"},
        {"", "a*", "false"},
        {"aXbXc", "a*b*c", "true"},
        {"acb", "a*b*c", "false"},
        {"a", "*.*.*", "false"},
        {"ab", "*.*.*", "true"},
        {"a.b.c.d", "*.*.*", "true"},
        {"m.a", "**", "true"},
        // Lua's own pattern characters keep their meaning.
        {"gpu-load", "gpu-l*", "false"},
        {"gpuuul", "gpu-l*", "true"},
        {"metric.dx.fps", "metric%.dx*", "true"},
        {"metricXdx", "metric%.dx*", "false"},
        {"metric.dx.fps", "^dx*", "false"},
        {"metric.dx.fps", "[md]x*", "true"},
        {"a(b", "a%*", "error: invalid pattern capture"},
        {"x", "a%*", "false"},  // the faulty capture is never reached
        {"x", "(*", "error: unfinished capture"},
        {"x", manyStars.c_str(), "error: too many captures"},
        // Every other element of Lua's patterns, and each of its errors.
        {"gpu-load", "gpu%-l*", "true"},
        {"gpu.load", "gpu[-_]*", "false"},
        {"gpu_load", "gpu[-_]*", "true"},
        {"gpu_load", "gpu[^-]*", "true"},
        {"metric.dx.fps", "*fps$", "true"},
        {"metric.dx.fps2", "*fps$", "false"},
        {"metric.dx.fps", "^metric*", "true"},
        {"ametric.dx.fps", "^metric*", "false"},
        {"a$b", "a$*", "true"},  // "$" is itself where it doesn't end the pattern
        {"gpu0.load", "gpu%d+*", "true"},
        {"gpu.load", "gpu%d+*", "false"},
        {"GPU9", "%u+%d?*", "true"},
        {"x.Load", "%.%L*", "true"},
        {"x.Load", "%.%U*", "false"},
        {"a(b(c)d)e", "%b()*", "true"},
        {"a(b(c)d", "(%b())*", "true"},
        {"a((b", "%b()*", "false"},
        {"rate of time", "*%f[%a]time", "true"},
        {"runtime", "*%f[%a]time", "false"},
        {"abab", "(ab)%1*", "true"},
        {"abba", "(ab)%1*", "false"},
        {"abc", "()b*", "true"},
        {"abc", "()%1*", "false"},  // a position capture is never equal to text
        {"x", "x%", "error: malformed pattern (ends with '%')"},
        {"x", "x[a*", "error: malformed pattern (missing ']')"},
        {"x", "x%b(", "error: malformed pattern (missing arguments to '%b')"},
        {"x", "x%fa*", "error: missing '[' after '%f' in pattern"},
        {"x", "x%2*", "error: invalid capture index %2"},
        {"x", "x%0*", "error: invalid capture index %0"},
        {"x", "(x%1)*", "error: invalid capture index %1"},
        {"y", "x%", "false"},  // Lua reads the pattern only as far as a match gets
        {"x", "*x)", "error: invalid pattern capture"},
        {longUri.c_str(), deep.c_str(), "error: pattern too complex"},
        {"ab", deep.c_str(), "true"},
    };
    MatcherState lua;
    for (const Case& c : cases) {
        const std::string byLua = lua.ByLuaPattern(c.uri, c.entry);
        const std::string byMatcher = lua.ByMatcher(c.uri, c.entry);
        EXPECT_EQ(byMatcher, byLua) << c.uri << " / " << c.entry;
        EXPECT_NE(byMatcher.find(c.expected), std::string::npos)
            << c.uri << " / " << c.entry << ": " << byMatcher;
    }
}

std::string RandomText(std::mt19937& random, const std::string& alphabet, size_t maxLength)
{
    std::string text(random() % (maxLength + 1), ' ');
    for (char& c : text) c = alphabet[random() % alphabet.size()];
    return text;
}

TEST(MetricPattern, AgreesWithTheLuaPatternFormOnRandomIdentifiers)
{
    std::mt19937 random(20260113);
    const std::string uriAlphabet = "ab._";
    const std::string entryAlphabet = "ab._**..";
    MatcherState lua;
    int matched = 0;
    for (int i = 0; i < 20000; ++i) {
        const std::string uri = RandomText(random, uriAlphabet, 12);
        const std::string entry = RandomText(random, entryAlphabet, 7);
        ASSERT_TRUE(IsPlainMetricPattern(entry)) << entry;
        const std::string byLua = lua.ByLuaPattern(uri, entry);
        ASSERT_EQ(MatchesPlainMetricPattern(uri, entry) ? "true" : "false", byLua)
            << uri << " / " << entry;
        matched += byLua == "true";
    }
    EXPECT_GT(matched, 2000);  // both outcomes are well represented
    EXPECT_LT(matched, 18000);
}

// Entries of Lua's pattern characters, matched as Lua would, errors included; short enough
// for Lua's own matcher to answer at once.
TEST(MetricPattern, AgreesWithLuaOnRandomPatterns)
{
    std::mt19937 random(20261213);
    const std::string uriAlphabet = "ab.-_()1";
    const std::string entryAlphabet = "ab.*-+?%[]^$()1fb";
    MatcherState lua;
    int outcomes[3] = {};
    for (int i = 0; i < 30000; ++i) {
        const std::string uri = RandomText(random, uriAlphabet, 10);
        const std::string entry = RandomText(random, entryAlphabet, 8);
        const std::string byLua = lua.ByLuaPattern(uri, entry);
        const MetricPatternResult result = MatchMetricPattern(uri, entry);
        const std::string byMatcher =
            result.error.empty() ? (result.matches ? "true" : "false") : "error: " + result.error;
        ASSERT_EQ(byMatcher, byLua) << uri << " / " << entry;
        ++outcomes[byLua == "true" ? 0 : byLua == "false" ? 1 : 2];
    }
    for (int count : outcomes) EXPECT_GT(count, 2000);  // matches, misses and errors all occur
}

// Lua's matcher spent some 40 s on this; the URI is as long as the protocol allows.
TEST(MetricPattern, ManyStarsAgainstALongUriTakeNoTime)
{
    const std::string uri(254, 'a');
    const auto start = std::chrono::steady_clock::now();
    MatcherState lua;
    EXPECT_EQ(lua.ByMatcher(uri, "*.*.*.*.*.*.*.*.Z"), "false");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

// Lazy and optional items against a long URI: Lua's matcher tries every way of splitting it
// and was still going after minutes.
TEST(MetricPattern, PatternCharactersAgainstALongUriTakeNoTime)
{
    struct Case {
        const char* entry;
        const char* expected;
    };
    const Case cases[] = {
        {"a-a-a-a-a-a-a-a-a-a-a-a-Z*", "false"},
        {"*a?a?a?a?a?a?a?a?a?a?a?a?Z", "false"},
        {"a-*a-*a-*a-*a-*a-*a-*a-*Z", "false"},
        {"*a+a+a+a+a+a+a+a+a+a+a+$", "true"},
    };
    const std::string uri(254, 'a');
    MatcherState lua;
    for (const Case& c : cases) {
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(lua.ByMatcher(uri, c.entry), c.expected) << c.entry;
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2)) << c.entry;
    }
}

// Back-references are the one element no such bound holds for: an entry whose search would
// blow up stops with Lua's own error instead of running on.
TEST(MetricPattern, BackReferencesThatWouldBlowUpStopWithLuasError)
{
    const std::string uri(254, 'a');
    const auto start = std::chrono::steady_clock::now();
    const MetricPatternResult result = MatchMetricPattern(uri, "(a-)(a-)(a-)(a-)%1%2%3%4Z*");
    EXPECT_EQ(result.error, "pattern too complex");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

}  // namespace
