#pragma once
// The colours of chart series from chart.colors (0xBBGGRR words, no alpha). Line series cycle
// through all entries. Stacked series keep entry 0 for the outline on top and cycle through
// the others for their areas. An empty list reads as the built-in default list.
#include <cstddef>
#include <cstdint>

// Entry 0: the stacked outline and the chart title.
uint32_t ChartOutlineColor();
// The colour of series index drawn as a line: every entry in turn.
uint32_t ChartLineSeriesColor(size_t index);
// The colour of series index drawn as a stacked area: the entries after the outline's in turn.
uint32_t ChartStackedSeriesColor(size_t index);
