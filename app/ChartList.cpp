#include "app/ChartList.h"

#include "views/ChartMetricLimit.h"

#include <unordered_set>

ChartFit FitChart(const ChartMetrics& metrics)
{
    ChartFit fit;
    // A chart draws a metric once (a drop refuses one it shows): later entries of a URI would
    // only take the places of other metrics.
    std::unordered_set<std::wstring> seen;
    std::unordered_set<std::wstring> repeated;
    for (const auto& metric : metrics) {
        const std::wstring& uri = metric.first;
        if (!seen.insert(uri).second) {
            if (repeated.insert(uri).second) fit.repeats.push_back(uri);
            continue;
        }
        if (fit.shown.size() < kMaxChartMetrics)
            fit.shown.push_back(metric);
        else
            fit.over.push_back(uri);
    }
    return fit;
}
