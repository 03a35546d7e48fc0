#pragma once
// The desktop program's command line: "-key" or "-key:value" arguments.
#include "app/ChartList.h"

#include <map>
#include <string>
#include <vector>

using OptionMap = std::map<std::wstring, std::wstring>;

// Each byte of each argument widened on its own (no UTF-8 decoding: only ASCII arrives as
// written).
std::vector<std::wstring> WidenArguments(int argc, const char* const* argv);
// A text of widened arguments and ASCII back to the bytes the terminal gave.
std::string NarrowArgument(const std::wstring& text);

// Every argument, the program's path included: the key starts after the first "-" (an argument
// without one is skipped); a ":" two or more characters after that "-" ends the key and starts
// the value, otherwise the key is the rest and the value empty. A later key replaces an earlier.
OptionMap ParseOptions(const std::vector<std::wstring>& arguments);

// The value of "-subscribe": charts separated by ";", URIs within a chart by "+"; empty URIs are
// dropped, the last chart is kept even when empty. Names are empty.
ChartList ParseSubscribeOption(const std::wstring& value);
// Per chart of that list, what FitChart leaves out of it: the texts that tell the metrics named
// again and those past the most a chart shows (kMaxChartMetrics), the chart by its place
// in the option, counted from 1. The URIs are decoded from UTF-8 and escaped for terminals.
std::vector<std::wstring> SubscribeLeftOutMessages(const ChartList& charts);
// The first charts without "-subscribe": frame time alone.
ChartList DefaultCharts();
