#pragma once
// The per-user settings file: Lua source with one global assignment per top-level setting.
#include "config/IVar.h"

// Writes the whole tree. The file is replaced whole or not at all: false, with the old file
// untouched, on any failure. After a failed load of the same path the old file is kept as
// "<path>.bak" first, so that a file the program could not read is never lost.
bool SaveConfigFile(Config::IVarTable* root, const char* path);

// Runs the file in a bare Lua state and copies its globals into the tree, coerced to the
// kinds the settings already have. Failures go to standard error, dropped names to standard
// output; false on any failure (nothing is applied when the chunk fails).
bool LoadConfigFile(Config::IVarTable* root, const char* path);
