#pragma once
// The first charts of a run: each chart a list of (metric URI, display name) pairs.
#include <string>
#include <utility>
#include <vector>

using ChartList = std::vector<std::vector<std::pair<std::wstring, std::wstring>>>;
