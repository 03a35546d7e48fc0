#pragma once
#include <string>

// The folder that holds the adb executable: the configured one when it does, otherwise the
// first of the usual SDK folders that does (as written, "~" unexpanded), otherwise "".
std::string FindAdbPath(const std::string& folder);
