#pragma once
#include <cstddef>
#include <string>
#include <vector>

// A metric list holds identifiers of a few dozen bytes each: a larger file is refused.
constexpr size_t kMaxMetricFileBytes = 4u << 20;

// Reads the -cfg metric list: one identifier a line, text after "#" ignored, blanks trimmed,
// the first ".gl" read as ".dx". Throws when the file can't be read, is larger than the bound
// or names no metric.
std::vector<std::wstring> ReadMetricFile(const char* path);
