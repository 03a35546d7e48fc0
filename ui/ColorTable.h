#pragma once
// The process-wide table of named text colours (0xAABBGGRR) that every widget kind shares.
// Looking up a missing name enters it as 0 (transparent black), so a misspelt name draws
// nothing rather than failing.
#include <cstdint>
#include <map>
#include <string>

namespace UI {

extern std::map<std::string, uint32_t> ColorTable;

// Stores the toolkit's named colours, overwriting changed values and keeping other entries.
// The UI context's constructor calls it.
void InitColorTable();

}  // namespace UI
