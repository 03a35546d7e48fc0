#pragma once
#include <string>
#include <vector>

// Reads the -cfg metric list: one identifier a line, text after "#" ignored, blanks trimmed,
// the first ".gl" read as ".dx". Throws when the file can't be read or names no metric.
std::vector<std::wstring> ReadMetricFile(const char* path);
