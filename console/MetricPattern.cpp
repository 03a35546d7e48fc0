#include "console/MetricPattern.h"

#include <lua.hpp>

#include <algorithm>

namespace {

constexpr std::string_view kLuaPatternCharacters = "^$()%[]+-?";
// Lua refuses a pattern with more captures than this ("too many captures").
constexpr size_t kLuaMaxCaptures = 32;

// The leftmost place at or after from where piece matches ("." matches any character); npos
// when there is none.
size_t FindPiece(std::string_view text, std::string_view piece, size_t from)
{
    if (piece.size() > text.size()) return std::string_view::npos;
    for (size_t at = from; at + piece.size() <= text.size(); ++at) {
        size_t i = 0;
        while (i < piece.size() && (piece[i] == '.' || piece[i] == text[at + i])) ++i;
        if (i == piece.size()) return at;
    }
    return std::string_view::npos;
}

// metric_matches(uri, entry)
int MetricMatches(lua_State* L)
{
    size_t uriLength = 0;
    size_t entryLength = 0;
    const char* uri = luaL_checklstring(L, 1, &uriLength);
    const char* entry = luaL_checklstring(L, 2, &entryLength);
    const std::string_view entryText(entry, entryLength);
    if (IsPlainMetricPattern(entryText)) {
        lua_pushboolean(L, MatchesPlainMetricPattern(std::string_view(uri, uriLength), entryText));
        return 1;
    }
    lua_getglobal(L, "string");
    lua_getfield(L, -1, "find");
    lua_pushvalue(L, 1);
    lua_getfield(L, -3, "gsub");
    lua_pushvalue(L, 2);
    lua_pushliteral(L, "%*");
    lua_pushliteral(L, "(.*)");
    lua_call(L, 3, 1);  // string.gsub(entry, "%*", "(.*)"), its first result
    lua_call(L, 2, 1);  // string.find(uri, pattern)
    lua_pushboolean(L, !lua_isnil(L, -1));
    return 1;
}

}  // namespace

bool IsPlainMetricPattern(std::string_view entry)
{
    return entry.find_first_of(kLuaPatternCharacters) == std::string_view::npos &&
           static_cast<size_t>(std::count(entry.begin(), entry.end(), '*')) <= kLuaMaxCaptures;
}

bool MatchesPlainMetricPattern(std::string_view uri, std::string_view entry)
{
    size_t from = 0;
    for (;;) {
        const size_t star = entry.find('*');
        const std::string_view piece = entry.substr(0, star);
        const size_t at = FindPiece(uri, piece, from);
        if (at == std::string_view::npos) return false;
        if (star == std::string_view::npos) return true;
        from = at + piece.size();
        entry.remove_prefix(star + 1);
    }
}

void RegisterMetricMatcher(lua_State* L)
{
    lua_register(L, "metric_matches", MetricMatches);
}
