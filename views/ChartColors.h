#pragma once
// The colours of chart series from chart.colors (0xBBGGRR words, no alpha). Line series cycle
// through all entries. Stacked series keep entry 0 for the outline on top and cycle through
// the others for their areas. An empty list reads as the built-in default list.
#include <cstddef>
#include <cstdint>

// Entry 0: the stacked outline and the chart title.
uint32_t ChartOutlineColor();
// The colour of series index in a chart of the mode (GraphChart::kLineMode, kStackedMode).
uint32_t ChartSeriesColor(size_t index, int32_t mode);
