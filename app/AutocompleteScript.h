#pragma once
#include <cstddef>

// The console's completion script (it defines the global function "autocomplete"), embedded at
// build time.
extern const char kAutocompleteScript[];
extern const size_t kAutocompleteScriptSize;
