#pragma once
// The most metrics a chart is given one by one, apart from the chart widget: the command line's
// chart lists count against it without taking in the widget.
#include <cstddef>

// Ctrl appends up to this many series, and a chart the command line names shows this many (a
// breakdown group's drop may bring more).
constexpr size_t kMaxChartMetrics = 4;
