#pragma once
#include <cstddef>

// The built-in Lua script that does the console client's work, embedded at build time.
extern const char kDefaultScript[];
extern const size_t kDefaultScriptSize;
