#pragma once
// The "*" entries of the -cfg metric list. The built-in script matches an entry against every URI
// of the server's list as a Lua pattern in which each "*" reads "(.*)", found anywhere in the
// URI. Lua's matcher backtracks: a long URI against an entry of many "*" kept it busy for tens
// of seconds. Entries whose other characters have no pattern meaning beyond "." (any character)
// are matched here without backtracking, with the same results.
#include <string_view>

struct lua_State;

// True when the entry holds none of Lua's pattern characters other than "." and "*", and no
// more "*" than Lua takes captures.
bool IsPlainMetricPattern(std::string_view entry);

// The translated entry's verdict for a plain entry: each "*"-separated piece is found at its
// leftmost place after the one before ("." matches any character), in time proportional to the
// URI's length times the entry's.
bool MatchesPlainMetricPattern(std::string_view uri, std::string_view entry);

// Installs the global "metric_matches"(uri, entry) -> boolean: the matcher above for plain
// entries, Lua's string.find with the translated pattern for the others.
void RegisterMetricMatcher(lua_State* L);
