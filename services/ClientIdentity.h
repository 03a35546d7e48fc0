#pragma once
// The client identifier of the usage statistics: a random version-4 UUID kept from run to run
// in a small per-user INI file, as the section line "[General]" and "ClientID = <uuid>".
#include <cstddef>
#include <string>
#include <sys/types.h>

// home + "/.config/Brenmar/BrenmarAnalytics.conf"; empty without a home folder, which leaves
// the identifier to this run only.
std::string ClientIdentityPath(const std::string& home);
// The file of this user: home from "HOME", else from the password database.
std::string ClientIdentityPath();

// The file's non-empty lines in order, each followed by "\n"; empty when it cannot be read.
std::string ReadTextFile(const std::string& path);

// Rewrites the file whole without its empty lines and without the lines that begin with key.
// A file that cannot be opened is left alone (true); false when the rewrite failed, which
// leaves the file as it was.
bool RemoveLinesWithKey(const std::string& path, const std::string& key);

// The text after the last blank of the rest of the line of the file's first "ClientID"; empty
// when the file has none.
std::string ReadClientId(const std::string& path = ClientIdentityPath());

// Moves the identifier line to the end of the file, after a "[General]" line that is added
// when the file has none; the other lines stay in their order. Nothing is written for an
// empty identifier or path, or when the folder is missing. False when nothing was written.
bool WriteClientId(const std::string& identifier, const std::string& path = ClientIdentityPath());

// A new random identifier in lower-case canonical form; empty when the random source cannot
// give its 16 bytes.
std::string GenerateClientId();

// The random source of GenerateClientId, with getrandom's signature; tests replace it.
extern ssize_t (*g_randomBytes)(void* buffer, size_t size, unsigned flags);
