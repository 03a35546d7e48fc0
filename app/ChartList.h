#pragma once
// The first charts of a run: each chart a list of (metric URI, display name) pairs.
#include <string>
#include <utility>
#include <vector>

using ChartMetrics = std::vector<std::pair<std::wstring, std::wstring>>;
using ChartList = std::vector<ChartMetrics>;

// What a chart of such a list shows and what it leaves out.
struct ChartFit {
    ChartMetrics shown;                 // each URI once, at most kMaxChartMetrics
    std::vector<std::wstring> repeats;  // URIs named again after their first entry, each once
    std::vector<std::wstring> over;     // distinct URIs past the first kMaxChartMetrics
};
ChartFit FitChart(const ChartMetrics& metrics);
