#pragma once
// The per-user settings file: Lua source with one global assignment per top-level setting.
#include "config/IVar.h"

#include <string>

// Writes the whole tree. The file is replaced whole or not at all: false, with the old file
// untouched, on any failure. A path that is a symbolic link stays one: the file it leads to is
// replaced. A path that leads to anything but a regular file (a device, a pipe, a folder) is
// left alone: false, with a message on standard error. After a failed load of the same path
// the old file is kept under ConfigBackupPath first, so that a file the program could not read
// is never lost; the program's own file is always readable and writable by its owner.
bool SaveConfigFile(Config::IVarTable* root, const char* path);

// Where the next save keeps the file that the last load of path could not use: "<file>.bak"
// beside the file the path leads to, or "<file>_<n>.bak" when that name is taken (a kept file
// is never replaced); the newest backup when it already holds the same bytes (no second copy
// is made; a file that cannot be read as it is, its permissions left alone, is always kept).
// Empty when the save keeps nothing.
std::string ConfigBackupPath(const char* path);

// Runs the file in a bare Lua state and copies its globals into the tree, coerced to the
// kinds the settings already have. Failures go to standard error, dropped names to standard
// output; false on any failure (nothing is applied when the chunk fails). Only a regular file
// is read, and its opening never waits (a pipe without a writer fails at once).
bool LoadConfigFile(Config::IVarTable* root, const char* path);
