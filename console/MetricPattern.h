#pragma once
// The "*" entries of the -cfg metric list. The built-in script matches an entry against every URI
// of the server's list as a Lua pattern in which each "*" reads "(.*)", found anywhere in the
// URI. Lua's matcher backtracks: a long URI against an entry of many "*", or of a few "-", kept
// it busy for tens of seconds or much longer. Entries are matched here with the same results in
// time that grows with the URI's length times the entry's: those whose other characters have no
// pattern meaning beyond "." (any character) by a plain search, the others by Lua's search order
// with every dead end remembered.
#include <string>
#include <string_view>

struct lua_State;

// True when the entry holds none of Lua's pattern characters other than "." and "*", and no
// more "*" than Lua takes captures.
bool IsPlainMetricPattern(std::string_view entry);

// The translated entry's verdict for a plain entry: each "*"-separated piece is found at its
// leftmost place after the one before ("." matches any character), in time proportional to the
// URI's length times the entry's.
bool MatchesPlainMetricPattern(std::string_view uri, std::string_view entry);

// What Lua's string.find(uri, pattern) answers for the entry translated into a Lua pattern
// (each "*" read as "(.*)"): whether it finds a match, or the error it raises (error not
// empty). Lua's matcher backtracks, and an entry with a pattern character such as "-" kept it
// busy for minutes on a long URI; here no (pattern item, URI position) is tried twice where
// its outcome can't differ, so the time grows with the URI's length times the entry's. Only an
// entry whose back-references or nesting would make Lua's own search blow up stops early,
// with Lua's "pattern too complex".
struct MetricPatternResult {
    bool matches = false;
    std::string error;
};
MetricPatternResult MatchMetricPattern(std::string_view uri, std::string_view entry);

// Installs the global "metric_matches"(uri, entry) -> boolean: the plain matcher for plain
// entries, MatchMetricPattern for the others; its errors are raised as Lua errors.
void RegisterMetricMatcher(lua_State* L);
